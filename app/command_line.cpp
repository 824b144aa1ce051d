/*
 * Parses the program's arguments against one table of options, makes the usage and help text from
 * the same table, and checks the parsed result as a whole. ParseCommandLine finds each argument's
 * row, takes a value if the row wants one and runs the row's action on the TCommandLine being
 * filled. Errors are data, not exceptions: parsing reports them through Action and Error,
 * ValidateCommandLine through the string it returns. Rules between options belong in
 * ValidateCommandLine, since the actions run in argument order and cannot know what follows.
 */
#include "app/command_line.h"

#include <algorithm>
#include <functional>

#include "app/data_folder.h"
#include "platform/utf8_path.h"

#ifndef MOXA_VERSION
// A build that sets its own value must define it as a string, since VersionText appends it to one.
#define MOXA_VERSION "unknown"
#endif

namespace moxa::app {
namespace {

// Rows are filled by position, so the order of these members matters; OptionalValue comes last so
// that a row can leave it out.
struct TOption {
  const char* Name;
  const char* Value;  // placeholder of the option's value, or null when it takes none
  const char* Help;
  std::function<void(TCommandLine&, const std::string&)> Apply;
  // The value may be left out: the next argument is taken only when it is
  // not an option (a file named like one is given as ./-name).
  bool OptionalValue = false;
};

// A capture option's row action: the value goes to the capture options; a bad
// one fails the command line with the capture module's message.
std::function<void(TCommandLine&, const std::string&)> Capture(const char* name) {
  // The lambda keeps the pointer, not the text, so `name` must outlive the table, as the string
  // literals do. The row repeats its name here because Apply is handed only the value.
  return [name](TCommandLine& c, const std::string& value) {
    const std::string error = capture::SetCaptureOption(c.Capture, name, value);
    if (error.empty()) return;
    c.Action = TCommandLine::TAction::Fail;
    c.Error = error;
  };
}

// Read as the capture's times are, with the same limits.
void SetStart(TCommandLine& c, const std::string& value) {
  // A value that does not parse leaves Start empty, and that is the sign of failure tested next.
  c.Start = capture::ParseSeconds(value);
  if (c.Start) return;
  c.Action = TCommandLine::TAction::Fail;
  c.Error = capture::SecondsError("--start", value);
}

const std::vector<TOption>& Options() {
  using A = TCommandLine::TAction;
  // Built once at the first call and never changed, so the row pointers FindOption hands out stay
  // valid. The order of the rows is their order in the usage line and the help.
  static const std::vector<TOption> options = {
      {"--help", nullptr, "show this help and exit",
       [](TCommandLine& c, const std::string&) { c.Action = A::Help; }},
      {"--version", nullptr, "show the version and exit",
       [](TCommandLine& c, const std::string&) { c.Action = A::Version; }},
      {"--debug", nullptr, "write the debug channel to standard error (also MOXA_DEBUG=1)",
       [](TCommandLine& c, const std::string&) { c.Debug = true; }},
      {"--mute", nullptr, "open the soundtrack without playing it",
       [](TCommandLine& c, const std::string&) { c.Mute = true; }},
      {"--dev", nullptr, "dev mode: pause, seek, loop a range, status strip, live reload of the data",
       [](TCommandLine& c, const std::string&) { c.Dev = true; }},
      {"--start", "SECONDS", "start the show at this time", SetStart},
      {"--fullscreen", nullptr, "start in fullscreen (F11 or Alt+Enter switch at any time)",
       [](TCommandLine& c, const std::string&) { c.Fullscreen = true; }},
      {"--data", "DIR", "read the show's data from DIR when the working directory holds no sync.vrb",
       [](TCommandLine& c, const std::string& value) { c.DataFolder = value; }},
      {"--show-length", nullptr,
       "print the show's length in seconds and the frames a capture with these --fps, --from and --to writes, "
       "then exit",
       [](TCommandLine& c, const std::string&) { c.Action = A::ShowLength; }},
      {"--analyse", "FILE.mp3",
       "print the tempo, first beat and onsets found in FILE.mp3 (default: the soundtrack), then exit",
       [](TCommandLine& c, const std::string& file) {
         c.Action = A::Analyse;
         c.AnalyseFile = file;
       },
       true},
      {"--capture", "DIR", "capture mode: write the frames as DIR/frame-000000.png, ...", Capture("--capture")},
      {"--video", "FILE.mp4", "capture mode: an H.264 video with the soundtrack (needs ffmpeg)", Capture("--video")},
      {"--contact-sheet", "FILE.png", "capture mode: one tile per second of show", Capture("--contact-sheet")},
      {"--fps", "N", "capture frames per second (default 60)", Capture("--fps")},
      {"--from", "SECONDS", "first show second to capture (default 0)", Capture("--from")},
      {"--to", "SECONDS", "end of the capture, not included (default: the script's last stop time)", Capture("--to")},
      {"--size", "WxH", "capture frame size, 64 to 8192 a side (default 640x480); the 4:3 picture is centred",
       Capture("--size")},
      {"--aa", "N", "capture antialiasing: 1, 2, 4 or 8 samples per pixel (default 1)", Capture("--aa")},
  };
  return options;
}

const TOption* FindOption(const std::string& name) {
  // The whole argument has to match, so a value cannot be joined on: `--fps=30` matches no row,
  // `--fps 30` does.
  for (const TOption& option : Options())
    if (name == option.Name) return &option;
  return nullptr;
}

// Gives `--help`, `--fps N` or `--analyse [FILE.mp3]`; UsageLine puts another pair of brackets
// around each.
std::string Synopsis(const TOption& option) {
  std::string text = option.Name;
  if (option.Value == nullptr) return text;
  return text + (option.OptionalValue ? std::string(" [") + option.Value + "]" : std::string(" ") + option.Value);
}

TCommandLine Failure(const std::string& message) {
  // Starts from a fresh result, so flags read before the bad argument are dropped. A bad value
  // reported by a row's action returns the partly filled result instead.
  TCommandLine result;
  result.Action = TCommandLine::TAction::Fail;
  result.Error = message;
  return result;
}

}  // namespace

// The first of --help and --version wins over everything after it; the first
// bad argument ends parsing (after --show-length too).
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  TCommandLine result;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const TOption* option = FindOption(arguments[i]);
    if (option == nullptr) return Failure("unknown option '" + arguments[i] + "'");
    std::string value;
    if (option->OptionalValue) {
      // rfind from position 0 can match only at the start, so this asks whether the next argument
      // begins with '-'. `--analyse --mute` thus leaves the value empty and reads --mute as the
      // next option; a value that is taken is stepped over by ++i.
      if (i + 1 < arguments.size() && arguments[i + 1].rfind('-', 0) != 0) value = arguments[++i];
    } else if (option->Value != nullptr) {
      // A required value is taken even when it begins with '-', so `--from -1` is judged by the
      // capture module and not looked up as an option.
      if (i + 1 >= arguments.size()) return Failure(std::string(option->Name) + " needs a value");
      value = arguments[++i];
    }
    // Apply may overwrite the action, so Help or Version is put back afterwards: `--help
    // --version` stays Help, and a bad --start value after --help does not make it Fail. Among the
    // other actions the last one given wins.
    const TCommandLine::TAction before = result.Action;
    option->Apply(result, value);
    if (before == TCommandLine::TAction::Help || before == TCommandLine::TAction::Version)
      result.Action = before;
    else if (result.Action == TCommandLine::TAction::Fail)
      return result;
  }
  return result;
}

std::string UsageLine() {
  std::string line = "usage: moxa-demo";
  for (const TOption& option : Options()) line += " [" + Synopsis(option) + "]";
  return line;
}

std::string HelpText() {
  // A first pass finds the longest synopsis, so the subtraction below cannot go under zero. With
  // `--contact-sheet FILE.png` at 24 characters, `--help` is followed by 24 - 6 + 2 = 20 spaces
  // and its text starts in the same column as the others.
  size_t width = 0;
  for (const TOption& option : Options()) width = std::max(width, Synopsis(option).size());
  std::string text = UsageLine() + "\n";
  for (const TOption& option : Options()) {
    const std::string synopsis = Synopsis(option);
    text += "  " + synopsis + std::string(width - synopsis.size() + 2, ' ') + option.Help + "\n";
  }
  return text;
}

std::string ValidateCommandLine(const TCommandLine& commandLine) {
  // Checked before the action is looked at, so a bad --data folder is reported for --show-length
  // and --analyse too.
  if (commandLine.DataFolder) {
    const std::string dataError = DataOptionError(platform::PathFromUtf8(*commandLine.DataFolder));
    if (!dataError.empty()) return dataError;
  }
  if (commandLine.Action == TCommandLine::TAction::ShowLength) return capture::ValidateCaptureRange(commandLine.Capture);
  if (commandLine.Action == TCommandLine::TAction::Analyse) {
    // --data and --debug are not in this list, so both can go with --analyse. A new show option
    // has to be added here to be refused.
    if (commandLine.Capture.Enabled() || commandLine.Capture.TimingGiven || commandLine.Start || commandLine.Dev ||
        commandLine.Mute || commandLine.Fullscreen)
      return "--analyse runs no show: it takes no show or capture options";
    return {};
  }
  // Asked before Enabled(), so capture options given without any capture output are put to the
  // capture module as well.
  const std::string captureError = capture::ValidateCaptureOptions(commandLine.Capture);
  if (!captureError.empty()) return captureError;
  // The two conflicts below exist only for a capture; without one, --start and --dev are ordinary
  // show options.
  if (!commandLine.Capture.Enabled()) return {};
  if (commandLine.Start) return "--start is for the show; a capture starts at --from";
  if (commandLine.Dev) return "--dev cannot be combined with a capture";
  return {};
}

std::string VersionText() { return std::string("moxa-demo ") + MOXA_VERSION; }

}  // namespace moxa::app
