#pragma once
// The program's command line. No arguments: the show. Options are listed in
// one table (name, value placeholder, help text), from which the usage line
// and the help text are made, so a new option is one more row.
//
// Result of parsing: what to do, the flags, and for a bad command line a
// one-line error naming the offending argument (the caller prints it with the
// usage line and exits with status 2).
#include <optional>
#include <string>
#include <vector>

#include "capture/capture.h"

namespace moxa::app {

struct TCommandLine {
  // ShowLength: print the show's length and a capture's frame range
  // (capture::DescribeCaptureRange) and exit. Analyse: print the
  // soundtrack's analysis (app/analyse_mode.h) and exit.
  enum class TAction { Run, Help, Version, ShowLength, Analyse, Fail };
  TAction Action = TAction::Run;
  bool Debug = false;  // debug channel to standard error
  bool Mute = false;   // open the soundtrack without playing it
  bool Dev = false;    // dev mode: pause, seek, loop range, status strip, live reload
  std::optional<double> Start;  // --start SECONDS: the show begins there
  bool Fullscreen = false;  // start in fullscreen on the desktop's current mode
  std::string AnalyseFile;  // --analyse's file; empty: the show's soundtrack
  std::string Error;   // set when Action is Fail
  capture::TCaptureOptions Capture;  // --capture, --video, --contact-sheet, --fps, --from, --to
};

// `arguments` excludes the program name.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageLine();  // "usage: moxa-demo [--help] ..."
std::string HelpText();   // the usage line, then one line per option
std::string VersionText();

// Checks the command line as a whole after parsing (the capture options, and
// --start and --dev, which belong to the show, not to a capture; for
// --show-length only the range; --analyse runs no show and takes none of
// their options). Empty when fine.
std::string ValidateCommandLine(const TCommandLine& commandLine);

}  // namespace moxa::app
