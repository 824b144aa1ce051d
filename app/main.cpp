// moxa-demo: the command line, then the show (start-up, frame loop, shutdown).
// Exit status: 0 after the show or for --help/--version, 1 when start-up (or
// the show) ends with an error, 2 for a bad command line. --show-length and
// --analyse print and end with 0, or 1 when their file cannot be read. A capture
// (capture/capture.h) ends by itself with 0, or 1 when it was cut short.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/analyse_mode.h"
#include "app/command_line.h"
#include "app/dev_mode.h"
#include "app/loading_picture.h"
#include "app/program.h"
#include "capture/capture_run.h"
#include "platform/audio.h"
#include "platform/counter.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "platform/error_dialog.h"
#include "sync/demo_sync.h"

namespace moxa::app {
namespace {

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
  try {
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
    return ReportError(error.what(), !capture.Enabled());
  } catch (const std::exception& error) {
    return ReportError(std::string("Unexpected error: ") + error.what(), !capture.Enabled());
  } catch (...) {
    return ReportError("Unexpected error", !capture.Enabled());
  }
}

// --show-length: the show's length and a capture's frames, from the sync
// script in the working directory, read as start-up reads it.
int PrintShowLength(const capture::TCaptureOptions& capture) {
  try {
    const sync::TMp3SyncTokenizer script(TDemoProgram::kSyncFileName);
    sync::ValidateChannelReferences(script.SyncModel);
    PrintLine(stdout, capture::DescribeCaptureRange(capture, capture::ShowLengthSeconds(script.SyncModel)));
    return 0;
  } catch (const platform::Error& error) {
    PrintLine(stderr, std::string("moxa-demo: ") + error.what());
    return 1;
  }
}

int Main(const std::vector<std::string>& arguments) {
  const TCommandLine commandLine = ParseCommandLine(arguments);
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
  if (commandLine.Action == TCommandLine::TAction::ShowLength) return PrintShowLength(commandLine.Capture);
  if (commandLine.Action == TCommandLine::TAction::Analyse)
    return RunAnalyse(commandLine.AnalyseFile.empty() ? TDemoProgram::kSoundtrackFileName : commandLine.AnalyseFile,
                      std::cout, std::cerr);
  return RunShow(commandLine);
}

}  // namespace
}  // namespace moxa::app

int main(int argc, char** argv) {
  return moxa::app::Main(std::vector<std::string>(argv + 1, argv + argc));
}
