#pragma once
// The soundtrack's analysis from its file (analysis/analysis.h), for dev
// mode's timeline and for `moxa-demo --analyse [FILE.mp3]`, which prints it
// for scripts and tests and exits.
#include <iosfwd>
#include <string>

#include "analysis/analysis.h"

namespace moxa::app {

struct TSoundtrackAnalysis {
  analysis::TAnalysis Analysis;
  // Empty, or one line saying what damage the decoder skipped: "skipped 8192
  // bytes that do not decode, in 1 place (the first at 45.20 s)".
  std::string Damage;
};

// Reads, decodes and analyses the MP3 file; its bytes are freed before the
// analysis runs. Throws platform::Error with a one-line message: "Cannot
// open file NAME", or "Cannot analyse NAME: " and why (not MP3 data, no
// decoder on this system, too large).
TSoundtrackAnalysis AnalyseSoundtrackFile(const std::string& fileName);

// What --analyse prints: "tempo 120.00 BPM", "first beat 0.000 s" (or "no
// beat found" in their place), then one "onset 8.000 s" line per onset.
std::string FormatAnalysis(const analysis::TAnalysis& analysis);

// --analyse: the file's analysis on `out` and status 0 (with the damage
// skipped, if any, on `err`: "moxa-demo: NAME: " and the line), or the error
// on `err` ("moxa-demo: " and the message, one line) and status 1.
int RunAnalyse(const std::string& fileName, std::ostream& out, std::ostream& err);

}  // namespace moxa::app
