#include "tools/sync_script.h"

#include <cmath>
#include <cstdio>

#include "tools/show_timing.h"

namespace moxa::tools {

namespace {

// A wipe's mask reaches the whole incoming picture a little before its five
// seconds are up; the plain picture takes over from there, before clamped
// filtering at the mask's edge would blend the border into it.
constexpr double kWipeLength = 470.0;
// Parts that hand over to each other overlap by this much, so no frame falls
// between them (both bounds are exclusive).
constexpr double kOverlap = 1.0;
// Steps of the veil's ramps.
constexpr double kRampStep = 10.0;

int AddChannel(SyncScript& script, std::vector<ScriptDot> dots) {
  script.channels.push_back({std::move(dots)});
  return static_cast<int>(script.channels.size());
}

void AddPart(SyncScript& script, const char* name, double start, double stop, std::vector<int> channels = {}) {
  script.parts.push_back({name, start, stop, std::move(channels)});
}

// The veil going from `from` to `to` (0..kVeilOpaque) between two times; the
// first dot lies on `start` so the veil's first frame already has its value.
std::vector<ScriptDot> VeilRamp(double start, double end, int from, int to) {
  std::vector<ScriptDot> dots;
  const int steps = static_cast<int>(std::lround((end - start) / kRampStep));
  for (int i = 0; i <= steps; ++i) {
    const double k = static_cast<double>(i) / steps;
    // Eased, so the eye sees an even fade.
    const double eased = k * k * (3.0 - 2.0 * k);
    dots.push_back({start + i * kRampStep, {static_cast<int>(std::lround(from + (to - from) * eased))}});
  }
  return dots;
}

// The veil pulsing with the kick: clear on every beat, darkening until the next.
std::vector<ScriptDot> VeilPulse(double start_bar, double end_bar) {
  static const int kShape[] = {0, 70, 120, 160, 190};
  std::vector<ScriptDot> dots;
  const int beats = static_cast<int>((end_bar - start_bar) * kBeatsPerBar);
  for (int beat = 0; beat < beats; ++beat) {
    const double at = BarTime(start_bar) + BeatTime(beat);
    for (int i = 0; i < 5; ++i) dots.push_back({at + i * kRampStep, {kShape[i]}});
  }
  return dots;
}

// One step of the dot on each of `count` beats from `first` on.
std::vector<ScriptDot> DotSteps(double first, int count) {
  std::vector<ScriptDot> dots;
  for (int i = 0; i < count; ++i) dots.push_back({first + BeatTime(i), {1}});
  return dots;
}

std::string Time(double t) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.2f", t);
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

}  // namespace

SyncScript MakeShowScript() {
  SyncScript s;
  const double wipe1_end = kWipeLength;
  const double wipe2_start = BarTime(kBreakBar);
  const double wipe2_end = wipe2_start + kWipeLength;
  const double outro = BarTime(kReturnBar);
  const double black = BarTime(kBlackBar);

  // Backgrounds and wipes. The first part starts just before 0 so that the
  // very first frame (demo time 0) is drawn and cleared too.
  AddPart(s, "FadeBG1", -kOverlap, wipe1_end);
  // The first picture and its flower overlay stay until the second wipe has
  // covered them: FadeFG wipes whatever the frame holds so far (these two,
  // drawn before it) to the second picture, so the overlay leaves with its
  // picture instead of vanishing in one frame as the wipe starts.
  AddPart(s, "Fuzzy", wipe1_end - kOverlap, wipe2_end);
  AddPart(s, "BLOM_FG", BarTime(kIntroBar + 3), wipe2_end);
  AddPart(s, "FadeFG", wipe2_start, wipe2_end);
  AddPart(s, "Clean", wipe2_end - kOverlap, BarTime(kSecondBar));
  AddPart(s, "niceBG1", BarTime(kSecondBar) - kOverlap, outro);
  AddPart(s, "Fuzzy", outro - kOverlap, black + kOverlap);

  // The flower overlay again in the outro.
  AddPart(s, "BLOM_FG", outro - kOverlap, black + kOverlap);

  // The knot enters from the right at the main section and slides out to the
  // left. It stays live (out of sight) while the logo turns: its light leaves
  // the colour white and lighting off, which is what the logo is drawn with.
  AddPart(s, "boll", BarTime(kMainBar), outro);
  AddPart(s, "Creds1", BarTime(kLogoBar), outro);

  // The dot walks its fifteen steps on the beats of the groove, leaving at
  // the bottom edge; in the outro one more step puts it in the middle. Each
  // part stays live a beat past its last step (out of sight by then), so the
  // step is delivered even at a low frame rate.
  AddPart(s, "DOTS", BarTime(kGrooveBar), wipe2_start + BeatTime(1),
          {AddChannel(s, DotSteps(BarTime(kGrooveBar) + BeatTime(1), 15))});
  AddPart(s, "DOTS", outro - kOverlap, black + kOverlap, {AddChannel(s, DotSteps(BarTime(kReturnBar + 2), 1))});

  // The veil: to black at the drop, back in on the third picture, pulsing on
  // the beat, to black and back for the outro, and black at the end, alone
  // over the last bar while the music rings out.
  const double drop = BarTime(kDropBar);
  const double second = BarTime(kSecondBar);
  AddPart(s, "fade", drop, second, {AddChannel(s, VeilRamp(drop, second - 4 * kRampStep, 0, kVeilOpaque))});
  AddPart(s, "fade", second - kOverlap, second + BarTime(1),
          {AddChannel(s, VeilRamp(second - kOverlap, second + BarTime(1), kVeilOpaque, 0))});
  AddPart(s, "fade", BarTime(kPulseBar), BarTime(kPulseEndBar), {AddChannel(s, VeilPulse(kPulseBar, kPulseEndBar))});
  AddPart(s, "fade", outro - BarTime(1), outro,
          {AddChannel(s, VeilRamp(outro - BarTime(1), outro - 2 * kRampStep, 0, kVeilOpaque))});
  AddPart(s, "fade", outro - kOverlap, outro + BarTime(1),
          {AddChannel(s, VeilRamp(outro - kOverlap, outro + BarTime(1), kVeilOpaque, 0))});
  const double end_fade = BarTime(kEndFadeBar);
  AddPart(s, "fade", end_fade, kBlackHoldEnd,
          {AddChannel(s, VeilRamp(end_fade, black - 4 * kRampStep, 0, kVeilOpaque))});
  return s;
}

void WriteSyncScript(std::ostream& out, const SyncScript& script) {
  out << "*CHANNELS {\n";
  for (const ScriptChannel& channel : script.channels) {
    out << "\t*CHANNEL {\n";
    for (const ScriptDot& dot : channel.dots) {
      out << "\t\t*DOT { *FRAME " << Time(dot.frame) << " *QUANTITY " << dot.values.size();
      for (size_t i = 0; i < dot.values.size(); ++i) out << " *VALUE " << i + 1 << " " << dot.values[i];
      out << " }\n";
    }
    out << "\t}\n";
  }
  out << "}\n*PARTS {\n";
  for (const ScriptPart& part : script.parts) {
    out << "\t*PART { *NAME " << part.name << " *START " << Time(part.start) << " *STOP " << Time(part.stop);
    if (!part.channels.empty()) {
      out << " *CHANNELS { *QUANTITY " << part.channels.size();
      for (size_t i = 0; i < part.channels.size(); ++i) out << " *CHANNEL " << i + 1 << " " << part.channels[i];
      out << " }";
    }
    out << " }\n";
  }
  out << "}\n";
}

}  // namespace moxa::tools
