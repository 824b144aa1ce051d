/*
 * Renders the whole soundtrack offline into two float channels. PlayScore asks PlanBar what each
 * bar contains, and the Play functions add their notes sample by sample to one bus per group of
 * voices in Band. Mix then ducks some buses under the recorded kicks, sums them and adds echo and
 * reverb, after which the tail is faded and the level set. All noise voices draw from one
 * generator in Band, so the order in which they are played is part of the result: moving a call
 * changes the samples of every noise sound after it. KickSeconds derives its times from the same
 * bar plans as the drums, without rendering anything.
 */
#include "tools/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "tools/show_timing.h"

namespace moxa::tools {

namespace {

constexpr float kPi = 3.14159265f;
// 0.125 s at 120 beats per minute. That is 5512.5 frames, so note times are computed from the
// start of the bar and rounded once each, which keeps the rounding from adding up.
constexpr double kStep = kSecondsPerBeat / 4.0;  // a sixteenth note, in seconds

// ---- building blocks ----

class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  float Next() {
    // A linear congruential step that relies on unsigned wrap-around. The top 24 bits are used
    // because the low bits of such a generator repeat with short periods; they map to -1 up to
    // just below 1.
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
  }

 private:
  uint32_t state_;
};

// A stereo mix bus the length of the song.
struct Bus {
  std::vector<float> left, right;

  explicit Bus(size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}
  size_t Frames() const { return left.size(); }
  // Equal-power pan: -1 left, 0 centre, 1 right.
  void Add(size_t i, float value, float pan) {
    // Frames past the end are dropped, so voices can write their tails without checking the song's
    // length.
    if (i >= left.size()) return;
    // Maps the pan to an angle from 0 to a quarter turn. At the centre both sides get about 0.71
    // of the value, so the summed power matches that of a hard-panned sound.
    const float angle = (pan + 1.0f) * kPi * 0.25f;
    left[i] += value * std::cos(angle);
    right[i] += value * std::sin(angle);
  }
  // The other bus must be at least as long as this one, as only this one's length is checked.
  void AddBus(const Bus& other, float gain) {
    for (size_t i = 0; i < left.size(); ++i) {
      left[i] += other.left[i] * gain;
      right[i] += other.right[i] * gain;
    }
  }
};

// Rounds to the nearest frame and treats negative times as 0. One beat of 0.5 s is exactly 22050
// frames.
size_t FrameAt(double seconds) { return static_cast<size_t>(std::max(0.0, seconds) * kSampleRate + 0.5); }
// Twelve semitones double the frequency: 69 gives 440 Hz, 57 gives 220 Hz and 45 gives 110 Hz.
float MidiHz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

// Correction of a naive sawtooth's jump at phase 0 (polyBLEP).
float Blep(float t, float dt) {
  // Only the sample just after the jump and the one just before it are corrected. At t = 0 the
  // result is -1, which lifts the sawtooth's -1 to 0, the middle of the jump; just below t = 1 it
  // nears 1 and pulls the sawtooth's 1 down to 0 as well.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0f;
  }
  if (t > 1.0f - dt) {
    t = (t - 1.0f) / dt;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}

// Band-limited sawtooth, phase in 0..1.
class Saw {
 public:
  explicit Saw(float phase = 0.0f) : phase_(phase) {}
  float Next(float hz) {
    const float dt = hz / kSampleRate;
    const float value = 2.0f * phase_ - 1.0f - Blep(phase_, dt);
    phase_ += dt;
    // One subtraction is enough as long as the frequency stays below the sample rate, since the
    // phase then grows by less than 1 per sample.
    if (phase_ >= 1.0f) phase_ -= 1.0f;
    return value;
  }

 private:
  float phase_;
};

// Band-limited pulse: the difference of two sawtooths `width` apart in phase.
class Pulse {
 public:
  float Next(float hz, float width) {
    const float dt = hz / kSampleRate;
    float other = phase_ + width;
    if (other >= 1.0f) other -= 1.0f;
    // The two ramps cancel except for their offset, leaving two levels: -2 * width while the
    // second phase has not wrapped, 2 - 2 * width once it has. At width 0.5 these are -1 and 1,
    // and the average stays 0 at other widths too, so a moving width adds no offset.
    const float value = (2.0f * phase_ - Blep(phase_, dt)) - (2.0f * other - Blep(other, dt));
    phase_ += dt;
    if (phase_ >= 1.0f) phase_ -= 1.0f;
    return value;
  }

 private:
  float phase_ = 0.0f;
};

// State-variable filter (trapezoidal), low-pass and high-pass outputs.
class Filter {
 public:
  void Set(float cutoff, float resonance) {
    // The tangent below grows without bound towards half the sample rate, so the cutoff stops at
    // 19845 Hz.
    cutoff = std::min(cutoff, kSampleRate * 0.45f);
    g_ = std::tan(kPi * cutoff / kSampleRate);
    // Damping: 2 at resonance 0, falling to 0 at resonance 1, where the filter would ring without
    // dying away. Set leaves the running state alone, so the cutoff can be swept during a note.
    k_ = 2.0f - 2.0f * resonance;
    a1_ = 1.0f / (1.0f + g_ * (g_ + k_));
  }
  // Low and High each push one sample through the filter, so a voice calls just one of them per
  // input sample.
  float Low(float x) {
    Run(x);
    return low_;
  }
  float High(float x) {
    Run(x);
    return x - k_ * band_ - low_;
  }

 private:
  void Run(float x) {
    // The two state variables carry the integrators from sample to sample. Both outputs are solved
    // from the old states first, and only then are the states moved on.
    const float v3 = x - s2_;
    band_ = a1_ * s1_ + g_ * a1_ * v3;
    low_ = s2_ + g_ * band_;
    s1_ = 2.0f * band_ - s1_;
    s2_ = 2.0f * low_ - s2_;
  }
  float g_ = 0.1f, k_ = 1.4f, a1_ = 1.0f;
  float s1_ = 0.0f, s2_ = 0.0f, band_ = 0.0f, low_ = 0.0f;
};

// Attack, then hold, then an exponential release after `length` seconds.
float Envelope(float t, float attack, float length, float release) {
  // The length counts from the start of the note and includes the attack. The release value is a
  // time constant: after one of them the level is about 0.37, after three about 0.05.
  if (t < attack) return t / attack;
  if (t < length) return 1.0f;
  return std::exp(-(t - length) / release);
}

// ---- drums ----

void Kick(Bus& bus, double at, float gain) {
  const size_t first = FrameAt(at);
  const size_t count = FrameAt(0.45);
  float phase = 0.0f;
  for (size_t n = 0; n < count; ++n) {
    const float t = static_cast<float>(n) / kSampleRate;
    const float hz = 48.0f + 110.0f * std::exp(-t * 28.0f);
    // The pitch falls from 158 Hz towards 48 Hz, so the phase is summed step by step; multiplying
    // the current pitch by the time would bend the sweep.
    phase += hz / kSampleRate;
    const float body = std::sin(2.0f * kPi * phase) * std::exp(-t * 7.0f);
    // A burst of about a millisecond that starts at 0.6 on the first sample, where the sine is
    // still near zero, and gives the drum its attack.
    const float click = std::exp(-t * 900.0f) * 0.6f;
    bus.Add(first + n, (body + click) * gain, 0.0f);
  }
}

void Snare(Bus& bus, double at, float gain, Noise& noise) {
  const size_t first = FrameAt(at);
  const size_t count = FrameAt(0.3);
  Filter band;
  band.Set(2400.0f, 0.3f);
  float phase = 0.0f;
  for (size_t n = 0; n < count; ++n) {
    const float t = static_cast<float>(n) / kSampleRate;
    phase += (180.0f + 40.0f * std::exp(-t * 40.0f)) / kSampleRate;
    const float tone = std::sin(2.0f * kPi * phase) * std::exp(-t * 30.0f) * 0.6f;
    // High-passed noise for the rattle over a tone that falls from 220 Hz towards 180 Hz. The tone
    // dies away about twice as fast, so the end of the hit is mostly noise.
    const float rattle = band.High(noise.Next()) * std::exp(-t * 16.0f) * 0.7f;
    bus.Add(first + n, (tone + rattle) * gain, 0.05f);
  }
}

void Hat(Bus& bus, double at, float gain, float decay, float pan, Noise& noise) {
  const size_t first = FrameAt(at);
  // The decay is a rate per second, so a larger value is a shorter hit. The sound is cut after six
  // time constants, at about 0.25 % of its level: a rate of 55 gives 0.11 s and 14 gives 0.43 s,
  // while rates below 10 are held to 0.6 s.
  const size_t count = FrameAt(std::min(0.6f, 6.0f / decay));
  Filter high;
  high.Set(7500.0f, 0.2f);
  for (size_t n = 0; n < count; ++n) {
    const float t = static_cast<float>(n) / kSampleRate;
    bus.Add(first + n, high.High(noise.Next()) * std::exp(-t * decay) * gain, pan);
  }
}

void Crash(Bus& bus, double at, float gain, Noise& noise) {
  const size_t first = FrameAt(at);
  const size_t count = FrameAt(2.5);
  Filter high;
  high.Set(4500.0f, 0.1f);
  for (size_t n = 0; n < count; ++n) {
    const float t = static_cast<float>(n) / kSampleRate;
    const float v = high.High(noise.Next()) * std::exp(-t * 1.8f) * gain;
    bus.Add(first + n, v, -0.3f);
    // A second noise draw for the right gives the sides different signals, which makes the crash
    // sound wide. Each frame therefore uses up two values of the shared generator.
    bus.Add(first + n, high.High(noise.Next()) * std::exp(-t * 1.8f) * gain, 0.3f);
  }
}

// Filtered noise rising in pitch and level towards `at + length`.
void Riser(Bus& bus, double at, double length, float gain, Noise& noise) {
  const size_t first = FrameAt(at);
  const size_t count = FrameAt(length);
  Filter band;
  for (size_t n = 0; n < count; ++n) {
    const float k = static_cast<float>(n) / count;
    // The cutoff climbs from 300 Hz towards 6300 Hz along a square curve. It is updated every 32
    // frames to save tangents, and frame 0 is among them, so the filter is set before its first
    // sample.
    if (n % 32 == 0) band.Set(300.0f + 6000.0f * k * k, 0.6f);
    // The pan swings almost two full cycles over the rise, reaching halfway to each side.
    bus.Add(first + n, band.Low(noise.Next()) * k * k * gain, std::sin(k * 12.0f) * 0.5f);
  }
}

// ---- pitched voices ----

void BassNote(Bus& bus, double at, double length, int midi, float gain) {
  const size_t first = FrameAt(at);
  // The extra 0.08 s leaves room for the release after the note's length.
  const size_t count = FrameAt(length + 0.08);
  const float hz = MidiHz(static_cast<float>(midi));
  Saw saw;
  Filter low;
  for (size_t n = 0; n < count; ++n) {
    const float t = static_cast<float>(n) / kSampleRate;
    // The filter closes from 1080 Hz towards 180 Hz, giving each note a plucked start.
    if (n % 16 == 0) low.Set(180.0f + 900.0f * std::exp(-t * 14.0f), 0.35f);
    const float env = Envelope(t, 0.004f, static_cast<float>(length), 0.03f);
    // A sine one octave below the sawtooth adds weight that the closing filter does not touch:
    // note 45 has its sawtooth at 110 Hz and its sine at 55 Hz.
    const float sine = std::sin(2.0f * kPi * hz * 0.5f * t);
    bus.Add(first + n, (low.Low(saw.Next(hz)) * 0.7f + sine * 0.5f) * env * gain, 0.0f);
  }
}

void PadNote(Bus& bus, double at, double length, int midi, float gain, float pan, float cutoff) {
  const size_t first = FrameAt(at);
  // 1.2 s is three release time constants, so a chord fades out beneath the slow attack of the
  // next one.
  const size_t count = FrameAt(length + 1.2);
  const float hz = MidiHz(static_cast<float>(midi));
  // Different starting phases keep the three sawtooths from jumping together on the first sample.
  Saw a(0.1f), b(0.4f), c(0.7f);
  Filter low;
  low.Set(cutoff, 0.2f);
  for (size_t n = 0; n < count; ++n) {
    const float t = static_cast<float>(n) / kSampleRate;
    const float env = Envelope(t, 0.35f, static_cast<float>(length), 0.4f);
    // Slight detuning makes the sum beat slowly. Around 440 Hz the three run at about 438.7, 440
    // and 441.8 Hz.
    const float wave = a.Next(hz * 0.997f) + b.Next(hz) + c.Next(hz * 1.004f);
    const float v = low.Low(wave) * env * gain;
    bus.Add(first + n, v, pan);
  }
}

void PluckNote(Bus& bus, double at, int midi, float gain, float pan) {
  const size_t first = FrameAt(at);
  const size_t count = FrameAt(0.5);
  const float hz = MidiHz(static_cast<float>(midi));
  Saw saw;
  Filter low;
  for (size_t n = 0; n < count; ++n) {
    const float t = static_cast<float>(n) / kSampleRate;
    if (n % 16 == 0) low.Set(400.0f + 4200.0f * std::exp(-t * 22.0f), 0.3f);
    // The second factor is a 2.5 ms ramp from zero that avoids a click at the start.
    const float env = std::exp(-t * 9.0f) * std::min(1.0f, t * 400.0f);
    bus.Add(first + n, low.Low(saw.Next(hz)) * env * gain, pan);
  }
}

void LeadNote(Bus& bus, double at, double length, int midi, float gain) {
  const size_t first = FrameAt(at);
  const size_t count = FrameAt(length + 0.25);
  const float hz = MidiHz(static_cast<float>(midi));
  Pulse pulse;
  Filter low;
  low.Set(2600.0f, 0.25f);
  for (size_t n = 0; n < count; ++n) {
    const float t = static_cast<float>(n) / kSampleRate;
    // Vibrato sets in after the attack, as a player would.
    const float vibrato = 1.0f + 0.005f * std::sin(2.0f * kPi * 5.5f * t) * std::min(1.0f, t * 3.0f);
    const float env = Envelope(t, 0.01f, static_cast<float>(length), 0.08f) * (0.85f + 0.15f * std::exp(-t * 6.0f));
    // A pulse whose width swings slowly around a square: a warm, moving tone.
    const float wave = 0.5f * pulse.Next(hz * vibrato, 0.5f + 0.2f * std::sin(2.0f * kPi * 0.7f * t));
    bus.Add(first + n, low.Low(wave) * env * gain, 0.1f);
  }
}

// ---- effects ----

// Ping-pong echo of `in` added to `out`: each repeat swaps sides.
void Echo(const Bus& in, Bus& out, double seconds, float feedback, float mix) {
  // Placeholder
  const size_t delay = FrameAt(seconds);
  std::vector<float> l(in.Frames(), 0.0f), r(in.Frames(), 0.0f);
  for (size_t i = 0; i < in.Frames(); ++i) {
    // Until one delay has passed there is nothing to read back, so the echo starts from silence.
    const float dl = i >= delay ? l[i - delay] : 0.0f;
    const float dr = i >= delay ? r[i - delay] : 0.0f;
    // The input enters the left line only, as mono, and the right line is fed from the left. With
    // feedback and mix at 0.35, an impulse of 1 returns as 0.35 on the left after one delay, 0.35
    // on the right after two and 0.12 on the left after three, so feedback applies once per round
    // trip.
    l[i] = (in.left[i] + in.right[i]) * 0.5f + dr * feedback;
    r[i] = dl;
    out.left[i] += dl * mix;
    out.right[i] += dr * mix;
  }
}

// A small room: parallel damped combs into series all-passes, per side.
class Room {
 public:
  explicit Room(int spread) {
    // Line lengths in frames; 1116 is about 25 ms. They differ so that the repeats do not pile up
    // at the same moments, and the spread shifts them all to give a second room another pattern.
    const int combs[4] = {1116, 1188, 1277, 1356};
    const int passes[2] = {556, 441};
    for (int i = 0; i < 4; ++i) comb_[i].assign(combs[i] + spread, 0.0f);
    for (int i = 0; i < 2; ++i) pass_[i].assign(passes[i] + spread, 0.0f);
  }
  float Run(float x) {
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) {
      std::vector<float>& line = comb_[i];
      const float y = line[comb_pos_[i]];
      // A one-pole low-pass in the feedback path, so high tones fade sooner than low ones. It
      // passes a steady level unchanged, and the factor 0.8 below then makes each pass weaker and
      // lets the tail die out.
      damp_[i] = y * 0.6f + damp_[i] * 0.4f;
      line[comb_pos_[i]] = x + damp_[i] * 0.8f;
      comb_pos_[i] = (comb_pos_[i] + 1) % line.size();
      sum += y;
    }
    for (int i = 0; i < 2; ++i) {
      std::vector<float>& line = pass_[i];
      // The old value must be read before the slot is overwritten: it went in one full line length
      // ago, and that distance is the delay.
      const float y = line[pass_pos_[i]];
      line[pass_pos_[i]] = sum + y * 0.5f;
      pass_pos_[i] = (pass_pos_[i] + 1) % line.size();
      sum = y - sum;
    }
    return sum * 0.25f;
  }

 private:
  std::array<std::vector<float>, 4> comb_;
  std::array<std::vector<float>, 2> pass_;
  std::array<size_t, 4> comb_pos_{};
  std::array<size_t, 2> pass_pos_{};
  std::array<float, 4> damp_{};
};

void Reverb(const Bus& in, Bus& out, float mix) {
  // Both rooms hear the same mono sum; the 23 extra frames per line on the right are what make the
  // tail stereo.
  Room left(0), right(23);
  for (size_t i = 0; i < in.Frames(); ++i) {
    const float x = (in.left[i] + in.right[i]) * 0.5f;
    out.left[i] += left.Run(x) * mix;
    out.right[i] += right.Run(x) * mix;
  }
}

// Lowers `bus` after every kick, so the kick punches through (side-chain).
void Duck(Bus& bus, const std::vector<double>& kicks, float depth) {
  for (double at : kicks) {
    const size_t first = FrameAt(at);
    const size_t count = FrameAt(kSecondsPerBeat);
    // Each kick shapes one beat. Kicks are at least a beat apart, so these windows do not overlap
    // and no frame is lowered twice. At depth 0.45 the level drops to 0.55 on the kick and is back
    // above 0.99 by the next beat.
    for (size_t n = 0; n < count && first + n < bus.Frames(); ++n) {
      const float t = static_cast<float>(n) / kSampleRate;
      const float gain = 1.0f - depth * std::exp(-t * 9.0f);
      bus.left[first + n] *= gain;
      bus.right[first + n] *= gain;
    }
  }
}

// ---- the score ----

struct Chord {
  int bass;                 // MIDI note of the root in the bass
  std::array<int, 4> pad;   // voicing for the chords
};

// The four pad notes rise from low to high, and neighbouring chords stay close: from Am to F only
// 64 moves, to 65.
constexpr Chord kAm{45, {57, 60, 64, 69}};
constexpr Chord kF{41, {57, 60, 65, 69}};
constexpr Chord kC{48, {55, 60, 64, 67}};
constexpr Chord kG{43, {55, 59, 62, 67}};
constexpr Chord kEm{40, {55, 59, 64, 67}};

// Verse: Am F C G. Theme: F G Em Am.
constexpr std::array<Chord, 4> kVerse{kAm, kF, kC, kG};
constexpr std::array<Chord, 4> kTheme{kF, kG, kEm, kAm};

struct Note {
  int bar;     // bar within the phrase
  int step;    // sixteenth within the bar
  int length;  // in sixteenths
  int midi;
};

// The verse melody over Am F C G; the second ending resolves to A.
constexpr Note kMelodyA[] = {
    {0, 0, 2, 69},  {0, 2, 2, 72},  {0, 4, 4, 76},  {0, 8, 2, 74},  {0, 10, 2, 72}, {0, 12, 4, 74},
    {1, 0, 4, 69},  {1, 4, 2, 72},  {1, 6, 4, 77},  {1, 10, 2, 76}, {1, 12, 4, 72},
    {2, 0, 3, 76},  {2, 3, 1, 74},  {2, 4, 2, 72},  {2, 6, 2, 67},  {2, 8, 2, 72},  {2, 10, 2, 76},
    {2, 12, 4, 79}, {3, 0, 2, 79},  {3, 2, 2, 77},  {3, 4, 4, 76},  {3, 8, 4, 74},  {3, 12, 2, 71},
    {3, 14, 2, 74}};
// Its notes carry bar 3 because PlayLead swaps it in for the phrase's last bar and still filters
// by bar number.
constexpr Note kMelodyAEnding[] = {{3, 0, 4, 74}, {3, 4, 2, 71}, {3, 6, 2, 67}, {3, 8, 8, 69}};

// The theme melody over F G Em Am.
constexpr Note kMelodyB[] = {
    {0, 0, 4, 81},  {0, 4, 2, 79},  {0, 6, 2, 77},  {0, 8, 4, 76},  {0, 12, 4, 72},
    {1, 0, 4, 74},  {1, 4, 2, 76},  {1, 6, 2, 79},  {1, 8, 4, 74},  {1, 12, 4, 71},
    {2, 0, 2, 76},  {2, 2, 2, 79},  {2, 4, 4, 83},  {2, 8, 2, 81},  {2, 10, 2, 79}, {2, 12, 4, 76},
    {3, 0, 6, 81},  {3, 6, 2, 79},  {3, 8, 4, 76},  {3, 12, 4, 69}};

// What plays in one bar.
struct BarPlan {
  const std::array<Chord, 4>* progression = &kVerse;
  // Parts are off unless a section turns them on; the pad alone is on by default. In PlayBass
  // long_bass takes precedence over bass.
  bool kick = false, snare = false, hats = false, sixteenths = false, bass = false, long_bass = false;
  bool pad = true, arp = false, roll = false;
  const Note* melody = nullptr;  // phrase whose notes for this bar play
  size_t melody_size = 0;
  int phrase_start = 0;          // bar where the melody's four-bar phrases start
  bool ending = false;   // the verse melody's resolving last bar
  float pad_cutoff = 1800.0f;
};

template <size_t N>
void Melody(BarPlan& plan, const Note (&notes)[N]) {
  // Only the pointer is stored, so the notes must outlive the plan. PlayLead also compares this
  // pointer with kMelodyA to recognise the verse melody.
  plan.melody = notes;
  plan.melody_size = N;
}

BarPlan PlanBar(int bar) {
  BarPlan p;
  // The sections are tested in rising order and the first bound above the bar wins, so the
  // branches must stay sorted by time.
  if (bar < kGrooveBar) {
    p.hats = bar >= kIntroBar + 2;
    // Opens the pad bar by bar through the intro: 500, 850, 1200 and 1550 Hz.
    p.pad_cutoff = 500.0f + 350.0f * bar;
  } else if (bar < kBreakBar) {
    p.kick = p.hats = p.bass = true;
  } else if (bar < kMainBar) {
    p.long_bass = p.hats = true;
    p.roll = bar == kMainBar - 1;
  } else if (bar < kDropBar) {
    p.kick = p.snare = p.hats = p.sixteenths = p.bass = true;
    Melody(p, kMelodyA);
    p.phrase_start = kMainBar;
    // True for the eighth bar of each group of eight counted from the section's start, which
    // within this section is bar 17.
    p.ending = (bar - kMainBar) % 8 == 7;
  } else if (bar < kSecondBar) {
    p.pad_cutoff = 1200.0f;
  } else if (bar < kPulseBar) {
    p.progression = &kTheme;
    p.arp = p.hats = p.long_bass = true;
  } else if (bar < kPulseEndBar) {
    p.progression = &kTheme;
    p.kick = p.snare = p.hats = p.sixteenths = p.bass = p.arp = true;
    Melody(p, kMelodyB);
    p.phrase_start = kPulseBar;
  } else if (bar < kReturnBar) {
    p.progression = &kTheme;
    p.arp = true;
    // Beats for the first bar after the pulse section only; the snare roll follows in the next
    // bar.
    p.kick = bar == kPulseEndBar;
    p.roll = bar == kReturnBar - 1;
  } else if (bar < kEndFadeBar) {
    p.kick = p.hats = p.bass = true;
    Melody(p, kMelodyA);
    p.phrase_start = kReturnBar;
    p.ending = bar == kEndFadeBar - 1;
  } else {
    p.pad = false;  // the closing chord is played once, held to the end
  }
  return p;
}

const Chord& ChordOf(const BarPlan& plan, int bar) { return (*plan.progression)[bar % 4]; }

// ---- playing the score ----

struct Band {
  explicit Band(size_t frames)
      : drums(frames), bass(frames), pads(frames), arp(frames), lead(frames), noise(1234) {}
  // Separate buses let Mix duck each group by its own depth and choose what goes to the effects.
  Bus drums, bass, pads, arp, lead;
  // The fixed seed makes each rendering draw the same noise.
  Noise noise;
  // Filled by PlayDrums and read by Duck, so the whole score has to be played before mixing.
  std::vector<double> kicks;
};

double BarStart(int bar) { return BarSeconds(bar); }

// A bar with kicks has one on every beat.
std::vector<double> KicksOfBar(const BarPlan& p, int bar) {
  std::vector<double> kicks;
  // The plan's kick flag sits in the loop condition, so a bar without kicks yields an empty list.
  for (int beat = 0; p.kick && beat < kBeatsPerBar; ++beat) kicks.push_back(BarStart(bar) + beat * kSecondsPerBeat);
  return kicks;
}

void PlayDrums(Band& band, const BarPlan& p, int bar) {
  const double t0 = BarStart(bar);
  // Each kick sounds before the snare on its beat (the order the bus sums them in).
  for (double at : KicksOfBar(p, bar)) {
    Kick(band.drums, at, 0.9f);
    band.kicks.push_back(at);
  }
  for (int beat = 0; beat < kBeatsPerBar; ++beat) {
    // Counting from 0, beats 1 and 3 are the second and fourth of the bar.
    if (p.snare && beat % 2 == 1) Snare(band.drums, t0 + beat * kSecondsPerBeat, 0.55f, band.noise);
  }
  for (int step = 0; step < 16; ++step) {
    const double at = t0 + step * kStep;
    if (p.hats && p.sixteenths) {
      // Step 2 of each beat is the off-beat eighth: louder and with a slower decay, like an open
      // hat. The other steps are short and quiet.
      Hat(band.drums, at, step % 4 == 2 ? 0.22f : 0.12f, step % 4 == 2 ? 14.0f : 55.0f, 0.35f, band.noise);
    } else if (p.hats && step % 2 == 0) {
      const bool off = step % 4 == 2;
      Hat(band.drums, at, off ? 0.2f : 0.08f, off ? 16.0f : 60.0f, 0.35f, band.noise);
    }
    if (p.roll) {
      // The roll grows from 0.12 on the first sixteenth to about 0.45 on the last, leading into
      // the next section.
      const float k = static_cast<float>(step) / 16.0f;
      Snare(band.drums, at, 0.12f + 0.35f * k, band.noise);
    }
  }
}

void PlayBass(Band& band, const BarPlan& p, int bar) {
  const double t0 = BarStart(bar);
  const int root = ChordOf(p, bar).bass;
  if (p.long_bass) {
    BassNote(band.bass, t0, kStep * 15, root, 0.5f);
    return;
  }
  if (!p.bass) return;
  // Root, root, octave on the off-beats: a driving eighth-note line.
  static const int kSteps[] = {0, 3, 6, 8, 10, 12, 14};
  // Semitones above the root, paired by index with the steps. Over a root of 45 the line is 45,
  // 45, 57, 45, 45, 52, 57.
  static const int kOffsets[] = {0, 0, 12, 0, 0, 7, 12};
  for (int i = 0; i < 7; ++i) {
    BassNote(band.bass, t0 + kSteps[i] * kStep, kStep * 1.6, root + kOffsets[i], 0.5f);
  }
}

void PlayPad(Band& band, const BarPlan& p, int bar) {
  if (!p.pad) return;
  const Chord& chord = ChordOf(p, bar);
  static const float kPans[] = {-0.6f, -0.2f, 0.2f, 0.6f};
  for (int i = 0; i < 4; ++i) {
    PadNote(band.pads, BarStart(bar), kHundredthsPerBar / 100.0, chord.pad[i], 0.07f, kPans[i], p.pad_cutoff);
  }
}

void PlayArp(Band& band, const BarPlan& p, int bar) {
  if (!p.arp) return;
  const Chord& chord = ChordOf(p, bar);
  static const int kOrder[] = {0, 1, 2, 3, 2, 1, 2, 3};
  for (int step = 0; step < 16; ++step) {
    // The eight-step pattern runs twice per bar, the second time an octave higher. Over Am it
    // starts 57, 60, 64, 69, 64, 60, 64, 69.
    const int note = chord.pad[kOrder[step % 8]] + (step >= 8 ? 12 : 0);
    PluckNote(band.arp, BarStart(bar) + step * kStep, note, 0.11f, step % 2 == 0 ? -0.5f : 0.5f);
  }
}

void PlayLead(Band& band, const BarPlan& p, int bar) {
  if (p.melody == nullptr) return;
  // Melodies are written as four-bar phrases counted from the section's phrase start, so bar 15
  // with a start of 10 plays the notes marked bar 1.
  const int in_phrase = (bar - p.phrase_start) % 4;
  const bool ending = p.ending && p.melody == kMelodyA;
  const Note* notes = ending ? kMelodyAEnding : p.melody;
  const size_t size = ending ? std::size(kMelodyAEnding) : p.melody_size;
  for (size_t i = 0; i < size; ++i) {
    const Note& n = notes[i];
    if (n.bar != in_phrase) continue;
    // Holding 92 % of the written length leaves a small gap before the next note, so repeated
    // notes are heard apart.
    LeadNote(band.lead, BarStart(bar) + n.step * kStep, n.length * kStep * 0.92, n.midi, 0.16f);
  }
}

// The closing chord: the band stops on A minor and lets it ring out. Its
// kick ducks nothing: the other voices stop with it.
double EndingSeconds() { return BarStart(kEndFadeBar); }

void PlayEnding(Band& band) {
  const double at = EndingSeconds();
  // The chord starts at 84 s of 90, which leaves 4.5 s here; the voices take shares of it, such as
  // 2.7 s for the bass.
  const double length = BarSeconds(kSongBars) - at - 1.5;
  Kick(band.drums, at, 0.9f);
  Crash(band.drums, at, 0.25f, band.noise);
  BassNote(band.bass, at, length * 0.6, kAm.bass, 0.45f);
  static const float kPans[] = {-0.6f, -0.2f, 0.2f, 0.6f};
  for (int i = 0; i < 4; ++i) PadNote(band.pads, at, length * 0.5, kAm.pad[i], 0.08f, kPans[i], 1400.0f);
  LeadNote(band.lead, at, 2.0, 69, 0.14f);
}

void PlayScore(Band& band) {
  for (int bar = 0; bar < kEndFadeBar; ++bar) {
    const BarPlan plan = PlanBar(bar);
    PlayDrums(band, plan, bar);
    PlayBass(band, plan, bar);
    PlayPad(band, plan, bar);
    PlayArp(band, plan, bar);
    PlayLead(band, plan, bar);
  }
  // Crashes and risers come after the bars and draw from the noise where the drums left it. Each
  // riser lasts two bars and ends on a crash, at bars 10 and 38.
  for (int bar : {kMainBar, kMainBar + 8, kPulseBar, kReturnBar}) Crash(band.drums, BarStart(bar), 0.2f, band.noise);
  Riser(band.drums, BarStart(kBreakBar), BarSeconds(2), 0.25f, band.noise);
  Riser(band.drums, BarStart(kReturnBar - 2), BarSeconds(2), 0.25f, band.noise);
  PlayEnding(band);
}

Stereo Mix(Band& band) {
  // Ducking changes the buses in place and comes first, so the echo and reverb sends dip with the
  // kick too. It must run once per band, as a second pass would lower them again.
  Duck(band.pads, band.kicks, 0.45f);
  Duck(band.bass, band.kicks, 0.35f);
  Duck(band.arp, band.kicks, 0.3f);
  Bus mix(band.drums.Frames());
  mix.AddBus(band.drums, 1.0f);
  mix.AddBus(band.bass, 1.0f);
  mix.AddBus(band.pads, 1.0f);
  mix.AddBus(band.arp, 1.0f);
  mix.AddBus(band.lead, 1.0f);
  Echo(band.lead, mix, kStep * 3, 0.35f, 0.35f);
  Echo(band.arp, mix, kStep * 3, 0.3f, 0.2f);
  // The reverb gets its own sum of the dry pads, lead and arp. Drums and bass stay out of it, and
  // so do the echoes, which went straight to the mix.
  Bus wet(band.drums.Frames());
  wet.AddBus(band.pads, 1.0f);
  wet.AddBus(band.lead, 1.0f);
  wet.AddBus(band.arp, 0.6f);
  Reverb(wet, mix, 0.35f);
  Stereo out;
  out.rate = kSampleRate;
  out.left = std::move(mix.left);
  out.right = std::move(mix.right);
  return out;
}

void Normalise(Stereo& sound) {
  float peak = 0.0f;
  for (size_t i = 0; i < sound.Frames(); ++i) {
    // One peak for both channels, so a single gain keeps the balance between left and right.
    peak = std::max(peak, std::max(std::fabs(sound.left[i]), std::fabs(sound.right[i])));
  }
  // Silence has no peak to scale to, and the division below would fail.
  if (peak <= 0.0f) return;
  const float gain = kSoundtrackPeak / peak;
  for (size_t i = 0; i < sound.Frames(); ++i) {
    sound.left[i] *= gain;
    sound.right[i] *= gain;
  }
}

// The last second fades to silence, so the song ends without a click.
void FadeTail(Stereo& sound) {
  const size_t length = FrameAt(1.0);
  const size_t frames = sound.Frames();
  for (size_t n = 0; n < length && n < frames; ++n) {
    // Counts backwards from the end: the last frame gets gain 0, and the gain nears 1 a second
    // earlier.
    const float gain = static_cast<float>(n) / length;
    sound.left[frames - 1 - n] *= gain;
    sound.right[frames - 1 - n] *= gain;
  }
}

}  // namespace

std::vector<double> KickSeconds() {
  std::vector<double> kicks;
  for (int bar = 0; bar < kEndFadeBar; ++bar) {
    const std::vector<double> ofBar = KicksOfBar(PlanBar(bar), bar);
    kicks.insert(kicks.end(), ofBar.begin(), ofBar.end());
  }
  // The closing kick is played by PlayEnding and belongs to no bar plan, so it is added by hand.
  // At 84 s it is later than the others, which keeps the list in rising order.
  kicks.push_back(EndingSeconds());
  return kicks;
}

Stereo RenderSoundtrack() {
  Band band(FrameAt(kSongSeconds));
  PlayScore(band);
  Stereo sound = Mix(band);
  // The fade comes before the level is set, so the peak is measured on the sound as it will be
  // delivered.
  FadeTail(sound);
  Normalise(sound);
  return sound;
}

}  // namespace moxa::tools
