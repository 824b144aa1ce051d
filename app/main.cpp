// moxa-demo: the command line, then the show (start-up, frame loop, shutdown).
// Exit status: 0 after the show or for --help/--version, 1 when start-up (or
// the show) ends with an error, 2 for a bad command line. --show-length and
// --analyse print and end with 0, or 1 when their file cannot be read. A capture
// (capture/capture.h) ends by itself with 0, or 1 when it was cut short.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/analyse_mode.h"
#include "app/command_line.h"
#include "app/data_folder.h"
#include "app/dev_mode.h"
#include "app/loading_picture.h"
#include "app/program.h"
#include "capture/capture_run.h"
#include "platform/audio.h"
#include "platform/counter.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "platform/error_dialog.h"
#include "platform/executable.h"
#include "platform/program_start.h"
#include "platform/utf8_path.h"
#include "platform/utf8_path.h"
#include "sync/demo_sync.h"

// The installed data's folder relative to the executable's (the build sets
// it from its install layout).
#ifndef MOXA_INSTALLED_DATA
#define MOXA_INSTALLED_DATA "../share/moxa-demo"
#endif

namespace moxa::app {
namespace {

namespace fs = std::filesystem;

void PrintLine(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  if (text.empty() || text.back() != '\n') std::fputc('\n', stream);
  std::fflush(stream);
}

// The one place where an error ends the program: the message on standard
// error, and in a message box when there is a display to show it on. A
// capture runs unattended (often on a private X server), where a box would
// wait for a click that never comes: it gets standard error only.
int ReportError(const std::string& message, bool dialog) {
  PrintLine(stderr, message);
  if (dialog) platform::ShowErrorDialog("Error", message);
  return 1;
}

// Finds the data folder and, when it is not the working directory, works in
// it from here on. Returns that folder (absolute), or an empty path for the
// working directory.
fs::path EnterDataFolder(const std::optional<std::string>& dataOption) {
  std::error_code error;
  fs::path working = fs::current_path(error);
  if (error) working = ".";
  std::optional<fs::path> option;
  if (dataOption) option = fs::absolute(platform::PathFromUtf8(*dataOption), error);
  const std::vector<TDataPlace> places =
      DataPlaces(working, option, platform::ExecutableFolder(), MOXA_INSTALLED_DATA);
  const size_t found = FindDataPlace(places);
  if (found == 0) return {};
  const fs::path& folder = places[found].Folder;
  fs::current_path(folder, error);
  if (error) throw platform::Error("Cannot open the data folder " + folder.u8string() + ": " + error.message());
  platform::DebugOutput("Data folder: " + folder.u8string());
  return folder;
}

// A start-up error met in a data folder found elsewhere names that folder:
// its file names are relative to it.
std::string InDataFolder(const std::string& message, const fs::path& dataFolder) {
  if (dataFolder.empty()) return message;
  return message + "\n(the show's data folder: " + dataFolder.u8string() + ")";
}

// The outputs on the command line name places relative to where the program
// was started, not to the data folder it then works in.
void MakeOutputsAbsolute(capture::TCaptureOptions& capture) {
  for (std::string* path : {&capture.FrameDir, &capture.VideoFile, &capture.ContactSheet}) {
    if (path->empty()) continue;
    std::error_code error;
    const fs::path absolute = fs::absolute(platform::PathFromUtf8(*path), error);
    if (!error) *path = platform::Utf8FromPath(absolute);
  }
}

int RunShow(const TCommandLine& commandLine) {
  TProgramOptions options;
  options.Mute = commandLine.Mute;
  options.Fullscreen = commandLine.Fullscreen && !commandLine.Capture.Enabled();
  options.LoadingPicture = kLoadingPictureJpeg;
  options.LoadingPictureSize = kLoadingPictureJpegSize;
  options.StartSeconds = commandLine.Start.value_or(0.0);
  const capture::TCaptureOptions& capture = commandLine.Capture;
  if (capture.Enabled()) {
    options.Mute = true;  // the capture's time is not the music's
    options.NoSound = true;
    options.MessageBoxes = false;  // nobody is there to close a box
    options.FixedStepHundredths = capture::CaptureStepHundredths(capture);
  }
  fs::path dataFolder;
  try {
    dataFolder = EnterDataFolder(commandLine.DataFolder);
    TDemoProgram program(options, platform::SystemAudio(), platform::SystemCounter());
    // Made after the program, so they let go of their GL objects while the context lives.
    std::unique_ptr<capture::TCaptureHook> captureHook;
    std::unique_ptr<TDevMode> dev;
    runtime::TFrameHook* hook = nullptr;
    if (capture.Enabled()) {
      captureHook = std::make_unique<capture::TCaptureHook>(capture, std::cerr, isatty(2) != 0);
      hook = captureHook.get();
    } else if (commandLine.Dev) {
      dev = std::make_unique<TDevMode>(program);
      hook = dev.get();
    }
    program.Start(hook);
    program.Run();
    const int status = captureHook ? captureHook->Finish() : 0;
    captureHook.reset();
    dev.reset();
    program.Shutdown();
    return status;
  } catch (const platform::Error& error) {
    return ReportError(InDataFolder(error.what(), dataFolder), !capture.Enabled());
  } catch (const std::exception& error) {
    return ReportError(InDataFolder(std::string("Unexpected error: ") + error.what(), dataFolder),
                       !capture.Enabled());
  } catch (...) {
    return ReportError("Unexpected error", !capture.Enabled());
  }
}

// --show-length: the show's length and a capture's frames, from the sync
// script of the data folder, read as start-up reads it.
int PrintShowLength(const TCommandLine& commandLine) {
  fs::path dataFolder;
  try {
    dataFolder = EnterDataFolder(commandLine.DataFolder);
    const sync::TMp3SyncTokenizer script(TDemoProgram::kSyncFileName);
    sync::ValidateChannelReferences(script.SyncModel);
    PrintLine(stdout,
              capture::DescribeCaptureRange(commandLine.Capture, capture::ShowLengthSeconds(script.SyncModel)));
    return 0;
  } catch (const platform::Error& error) {
    PrintLine(stderr, "moxa-demo: " + InDataFolder(error.what(), dataFolder));
    return 1;
  }
}

// --analyse: a file named on the command line is taken as given; without one,
// the show's own soundtrack from the data folder.
int AnalyseSoundtrack(const TCommandLine& commandLine) {
  if (!commandLine.AnalyseFile.empty()) return RunAnalyse(commandLine.AnalyseFile, std::cout, std::cerr);
  try {
    EnterDataFolder(commandLine.DataFolder);
  } catch (const platform::Error& error) {
    PrintLine(stderr, std::string("moxa-demo: ") + error.what());
    return 1;
  }
  return RunAnalyse(TDemoProgram::kSoundtrackFileName, std::cout, std::cerr);
}

int Main(const std::vector<std::string>& arguments) {
  TCommandLine commandLine = ParseCommandLine(arguments);
  switch (commandLine.Action) {
    case TCommandLine::TAction::Help:
      PrintLine(stdout, HelpText());
      return 0;
    case TCommandLine::TAction::Version:
      PrintLine(stdout, VersionText());
      return 0;
    case TCommandLine::TAction::Fail:
      PrintLine(stderr, "moxa-demo: " + commandLine.Error);
      PrintLine(stderr, UsageLine());
      return 2;
    case TCommandLine::TAction::Run:
    case TCommandLine::TAction::ShowLength:
    case TCommandLine::TAction::Analyse:
      break;
  }
  const std::string captureError = ValidateCommandLine(commandLine);
  if (!captureError.empty()) {
    PrintLine(stderr, "moxa-demo: " + captureError);
    return 2;
  }
  if (commandLine.Debug || platform::DebugRequestedByEnvironment()) platform::EnableDebugToStderr();
  if (commandLine.Action == TCommandLine::TAction::ShowLength) return PrintShowLength(commandLine);
  if (commandLine.Action == TCommandLine::TAction::Analyse) return AnalyseSoundtrack(commandLine);
  MakeOutputsAbsolute(commandLine.Capture);
  return RunShow(commandLine);
}

}  // namespace
}  // namespace moxa::app

int main(int argc, char** argv) {
  return moxa::app::Main(moxa::platform::StartProgram(argc, argv));
}
