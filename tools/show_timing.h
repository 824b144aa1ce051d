#pragma once
// The show's tempo and timeline, shared by the soundtrack and the sync script
// so that music and picture agree. Times are in hundredths of a second (the
// demo clock's unit); musical positions are in bars of four beats.
//
// The tempo is chosen so that a beat is a whole number of hundredths: every
// beat, bar and section boundary then falls on an exact clock value.

namespace moxa::tools {

constexpr int kBeatsPerMinute = 120;
constexpr int kBeatsPerBar = 4;
constexpr double kHundredthsPerBeat = 6000.0 / kBeatsPerMinute;  // 50
constexpr double kHundredthsPerBar = kHundredthsPerBeat * kBeatsPerBar;  // 200
constexpr double kSecondsPerBeat = kHundredthsPerBeat / 100.0;

constexpr int kSampleRate = 44100;

// Section starts, in bars. The song has kSongBars bars; the picture is black
// from kBlackBar on while the last chord rings out.
constexpr int kIntroBar = 0;        // pad alone; the first picture wipes in from black
constexpr int kGrooveBar = 4;       // kick and bass enter; the dot walks on the beat
constexpr int kBreakBar = 8;        // drum fill; wipe to the second picture
constexpr int kMainBar = 10;        // full band with melody; the chrome knot slides by
constexpr int kLogoBar = 16;        // the credits logo starts turning
constexpr int kDropBar = 22;        // drums out; the veil fades to black
constexpr int kSecondBar = 24;      // second theme on the third picture
constexpr int kPulseBar = 28;       // the veil pulses on the beat
constexpr int kPulseEndBar = 36;
constexpr int kReturnBar = 38;      // back to the flowers for the outro
constexpr int kEndFadeBar = 42;     // final fade to black
constexpr int kBlackBar = 44;
constexpr int kSongBars = 45;       // 90 seconds

constexpr double BarTime(double bar) { return bar * kHundredthsPerBar; }
constexpr double BeatTime(double beat) { return beat * kHundredthsPerBeat; }
constexpr double BarSeconds(double bar) { return BarTime(bar) / 100.0; }

constexpr double kSongSeconds = BarSeconds(kSongBars);

}  // namespace moxa::tools
