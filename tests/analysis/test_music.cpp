/*
 * Plays a score into stereo sample buffers, so a test knows each beat and struck note of the music
 * it analyses. Make sizes the buffers, then walks the beats and hands each one to a style
 * function, which calls TPlayer's instruments. Each struck instrument logs its start through
 * Strike and mixes its sound in through Render; Pad only renders. One seeded noise source feeds
 * both drum noise and random note choices, so the same spec gives the same piece. When the beats
 * are done, Make sorts and thins the note list and lowers the level if it is too high.
 */
#include "test_music.h"

#include <algorithm>
#include <cmath>

namespace moxa::analysis::testmusic {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A linear congruential generator whose unsigned arithmetic wraps at 32 bits, so a seed gives the
// same sequence on any platform.
class TNoise {
 public:
  explicit TNoise(uint32_t seed) : state_(seed) {}
  float Next() {
    state_ = state_ * 1664525u + 1013904223u;
    // The top 24 bits fit a float exactly: 0 gives -1, 8388608 gives 0, and the largest, 16777215,
    // stays just below 1.
    return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
  }
  // From 0 up to but not including 1, which the callers that scale it to an array index rely on.
  double Uniform() { return 0.5 * (Next() + 1.0f); }

 private:
  uint32_t state_;
};

// Equal temperament: note 69 is 440 Hz and 12 notes make an octave, so 57 is 220 Hz.
double MidiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Writes the instruments into the piece and keeps its score.
class TPlayer {
 public:
  // Reads the seed at once and keeps a reference, so the piece must have its spec set before and
  // must outlive the player.
  explicit TPlayer(TPiece& piece) : piece_(piece), noise_(piece.spec.seed * 7919u + 17u) {}

  void Kick(double at, float gain) {
    Strike(at);
    double phase = 0.0;
    Render(at, 0.5, 0.0f, [&](double t) {
      // The pitch falls from 160 Hz towards 50, so the phase is summed sample by sample; sin(2 pi
      // f t) with a changing f would give the wrong pitch. This relies on Render calling the voice
      // once per sample, in order.
      phase += 2.0 * kPi * (50.0 + 110.0 * std::exp(-t / 0.03)) / Rate();
      return gain * std::exp(-t / 0.12) * std::sin(phase);
    });
  }
  void Snare(double at, float gain) {
    Strike(at);
    Render(at, 0.25, 0.1f, [&](double t) {
      return gain * (0.7 * noise_.Next() * std::exp(-t / 0.07) + 0.5 * std::sin(2.0 * kPi * 190.0 * t) * std::exp(-t / 0.04));
    });
  }
  void Hat(double at, float gain) {
    Strike(at);
    float previous = 0.0f;
    Render(at, 0.1, 0.5f, [&](double t) {
      const float n = noise_.Next();
      const float high = n - previous;  // the noise's high half
      previous = n;
      return gain * 0.5 * high * std::exp(-t / 0.02);
    });
  }
  // A sawtooth-like note of a few harmonics, struck, held for `length`.
  void Tone(double at, double length, double note, float gain, float pan, int harmonics, double decay) {
    Strike(at);
    const double hz = MidiHz(note);
    // The extra 50 ms leaves room for Render's fade, so the note keeps its level until `length`.
    // Harmonics stop below 0.45 of the sample rate (9922.5 Hz at 22050), short of the half where
    // they would alias.
    Render(at, length + 0.05, pan, [&](double t) {
      double v = 0.0;
      for (int h = 1; h <= harmonics && h * hz < 0.45 * Rate(); ++h) v += std::sin(2.0 * kPi * h * hz * t) / h;
      const double attack = std::min(1.0, t / 0.003);
      return gain * attack * std::exp(-t / decay) * v;
    });
  }
  // A chord that swells in and out over most of its length: no note starts.
  void Pad(double at, double length, const std::vector<double>& notes, float gain) {
    Render(at, length, 0.0f, [&](double t) {
      // Rises over the first 45% of the length and falls over the last 45%: a 2 s pad swells for
      // 0.9 s, holds for 0.2 s and fades for 0.9 s.
      const double edge = std::min(1.0, std::min(t, length - t) / (0.45 * length));
      double v = 0.0;
      for (double note : notes) v += std::sin(2.0 * kPi * MidiHz(note) * t);
      return gain * (0.5 - 0.5 * std::cos(kPi * edge)) * v;
    });
  }
  // A palm-muted power chord of a distorted guitar: many harmonics, clipped, short.
  void Chug(double at, double length, double root, float gain) {
    Strike(at);
    const double hz = MidiHz(root);
    Render(at, length, -0.2f, [&](double t) {
      double v = 0.0;
      for (double ratio : {1.0, 1.5, 2.0})
        for (int h = 1; h <= 8; ++h) v += std::sin(2.0 * kPi * h * ratio * hz * t) / h;
      // The decay sits inside tanh, so the chord starts hard clipped and gets cleaner as it dies
      // away, while the clipped part never exceeds `gain`.
      return gain * std::tanh(4.0 * v * std::exp(-t / 0.15)) + 0.02 * gain * noise_.Next();
    });
  }
  // Draws from the same sequence as the drums' noise, so a change in the number of noise samples
  // rendered earlier, by another rate or another hit, also changes which notes are picked later.
  double Random() { return noise_.Uniform(); }

 private:
  double Rate() const { return piece_.spec.rate; }
  void Strike(double at) { piece_.notes.push_back(at); }
  // Adds voice(t) for t from 0 to `length` seconds after `at`, panned (-1 left .. 1 right).
  template <typename Voice>
  void Render(double at, double length, float pan, Voice voice) {
    // Constant power panning scaled so that the centre is 1 on both sides: pan 0 leaves the voice
    // as it is, -1 gives 1.41 left and 0 right. `at` must not be negative, as it becomes an
    // unsigned index.
    const double angle = (pan + 1.0) * kPi / 4.0;
    const float l = static_cast<float>(std::cos(angle) * std::sqrt(2.0)), r = static_cast<float>(std::sin(angle) * std::sqrt(2.0));
    const std::size_t first = static_cast<std::size_t>(std::lround(at * Rate()));
    const std::size_t count = static_cast<std::size_t>(length * Rate());
    const double fade = std::min(0.05, length / 4.0);  // an end so soft that it starts nothing
    // Samples are added to what is already there, so voices overlap freely; what would run past
    // the end of the piece is dropped.
    for (std::size_t n = 0; n < count && first + n < piece_.left.size(); ++n) {
      const double t = static_cast<double>(n) / Rate();
      const double edge = std::min(1.0, (length - t) / fade);
      const float v = static_cast<float>(voice(t) * (0.5 - 0.5 * std::cos(kPi * edge)));
      piece_.left[first + n] += l * v;
      piece_.right[first + n] += r * v;
    }
  }

  TPiece& piece_;
  TNoise noise_;
};

// Chords of a four-bar round (minor, MIDI notes), the bass on their roots.
const std::vector<std::vector<double>> kChords = {{57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {52, 55, 59}};
// Random() * 5.99 stays below 6, so it indexes these six notes without running over; another
// length needs another factor.
const std::vector<double> kScale = {69, 72, 74, 76, 79, 81};  // a pentatonic for leads and plucks

// Each chord lasts four beats. The hat halfway through the beat is twice as loud as the others,
// and the bass plays the chord's root two octaves down, 55 Hz for note 57.
void DenseMix(TPlayer& play, double t, int beat, double period) {
  const std::vector<double>& chord = kChords[(beat / 4) % 4];
  play.Kick(t, 0.7f);
  if (beat % 2 == 1) play.Snare(t, 0.45f);
  for (int k = 0; k < 4; ++k) play.Hat(t + k * period / 4.0, k == 2 ? 0.2f : 0.1f);
  for (int k = 0; k < 2; ++k) play.Tone(t + k * period / 2.0, period / 2.0 - 0.01, chord[0] - 24.0, 0.18f, 0.0f, 6, 0.25);
  for (int k = 0; k < 4; ++k)
    if (play.Random() < 0.3)
      play.Tone(t + k * period / 4.0, period / 4.0, kScale[static_cast<std::size_t>(play.Random() * 5.99)], 0.1f, -0.4f, 4, 0.2);
  if (beat % 4 == 0) play.Pad(t, 4.0 * period, chord, 0.03f);
}

// Beats count from 0, so even ones are 1 and 3 of the bar. Kick and bass both come only there,
// which makes two beats the strongest repeat.
void BackBeat(TPlayer& play, double t, int beat, double period) {
  const std::vector<double>& chord = kChords[(beat / 4) % 4];
  if (beat % 2 == 0) {
    play.Kick(t, 0.8f);
    play.Tone(t, 2.0 * period - 0.01, chord[0] - 24.0, 0.2f, 0.0f, 6, 0.4);
  } else {
    play.Snare(t, 0.35f);
  }
  for (int k = 0; k < 2; ++k) play.Hat(t + k * period / 2.0, 0.07f);
  if (beat % 4 == 0) play.Pad(t, 4.0 * period, chord, 0.03f);
}

// Rows a quarter of a beat long: the kick on every fourth row, a three-note
// bass riff of two rows each whose first note (accented) comes every six rows.
void RowsInFours(TPlayer& play, double t, int beat, double period) {
  const double row = period / 4.0;
  play.Kick(t, 0.5f);
  for (int k = 0; k < 4; ++k) {
    const int r = beat * 4 + k;
    play.Hat(t + k * row, 0.08f);
    if (r % 2 == 0) {
      // Accents fall on rows 0, 6, 12 and kicks on 0, 4, 8, 12, so they meet only every 12 rows,
      // or three beats. Row 6 (beat 1, k 2) is accented halfway between two kicks.
      const int inRiff = (r / 2) % 3;
      play.Tone(t + k * row, 2.0 * row - 0.01, 45.0 + 3.0 * inRiff, inRiff == 0 ? 0.35f : 0.15f, 0.0f, 6, 0.2);
    }
  }
}

void QuietPlucks(TPlayer& play, double t, int beat, double period) {
  const std::vector<double>& chord = kChords[(beat / 4) % 4];
  play.Tone(t, period, kScale[static_cast<std::size_t>(play.Random() * 5.99)] - 12.0, 0.03f, 0.0f, 4, 0.3);
  if (play.Random() < 0.4)
    play.Tone(t + period / 2.0, period / 2.0, kScale[static_cast<std::size_t>(play.Random() * 5.99)], 0.015f, 0.3f, 4, 0.2);
  if (beat % 4 == 0) play.Pad(t, 4.0 * period, chord, 0.006f);
}

void LoudAndQuiet(TPlayer& play, double t, int beat, double period) {
  const std::vector<double>& chord = kChords[(beat / 4) % 4];
  // Beats 0 to 15 are loud, 16 to 31 quiet, and so on.
  if ((beat / 16) % 2 == 0) {
    for (int k = 0; k < 4; ++k) {
      play.Chug(t + k * period / 4.0, period / 4.0, chord[0] - 24.0, 0.3f);
      play.Hat(t + k * period / 4.0, 0.15f);
    }
    for (int k = 0; k < 2; ++k) play.Kick(t + k * period / 2.0, 0.6f);
    if (beat % 2 == 1) play.Snare(t, 0.5f);
  } else {
    play.Kick(t, 0.15f);
    play.Hat(t + period / 2.0, 0.03f);
  }
}

}  // namespace

std::vector<float> TPiece::Mono() const {
  std::vector<float> mono(left.size());
  for (std::size_t n = 0; n < mono.size(); ++n) mono[n] = 0.5f * (left[n] + right[n]);
  return mono;
}

TPiece Make(const TSpec& spec) {
  TPiece piece;
  // The spec and the buffer sizes must be in place before the player is made and used: it takes
  // its seed and rate from the one and clips its notes to the other.
  piece.spec = spec;
  const std::size_t frames = static_cast<std::size_t>(spec.seconds * spec.rate);
  piece.left.assign(frames, 0.0f);
  piece.right.assign(frames, 0.0f);
  TPlayer play(piece);
  const double period = 60.0 / spec.bpm;
  // The last beats are left out where their notes would be cut.
  for (int beat = 0; spec.first_beat + (beat + 1) * period < spec.seconds - 0.3; ++beat) {
    // Worked out from the beat's number, not by adding periods, so rounding errors do not build
    // up. At 120 BPM from 0 in 30 s the last beat is number 58, at 29.0 s, since the one after it
    // must start before 29.7.
    const double t = spec.first_beat + beat * period;
    piece.beats.push_back(t);
    switch (spec.style) {
      case TStyle::kDenseMix: DenseMix(play, t, beat, period); break;
      case TStyle::kBackBeat: BackBeat(play, t, beat, period); break;
      case TStyle::kRowsInFours: RowsInFours(play, t, beat, period); break;
      case TStyle::kQuietPlucks: QuietPlucks(play, t, beat, period); break;
      case TStyle::kLoudAndQuiet: LoudAndQuiet(play, t, beat, period); break;
    }
  }
  // The styles strike instrument by instrument, not in time order, and several may hit at once.
  // Sorting comes first because unique compares neighbours only; a kick, a hat and a bass note on
  // one beat then become one start.
  std::sort(piece.notes.begin(), piece.notes.end());
  piece.notes.erase(std::unique(piece.notes.begin(), piece.notes.end(), [](double a, double b) { return b - a < 0.001; }),
                    piece.notes.end());
  float peak = 0.0f;
  for (std::size_t n = 0; n < frames; ++n) peak = std::max({peak, std::fabs(piece.left[n]), std::fabs(piece.right[n])});
  // Both channels get the same factor, which keeps the panning. Pieces peaking at 0.9 or less are
  // left alone, so quiet styles stay quiet.
  if (peak > 0.9f)
    for (std::size_t n = 0; n < frames; ++n) piece.left[n] *= 0.9f / peak, piece.right[n] *= 0.9f / peak;
  return piece;
}

double ShareNear(const std::vector<double>& times, const std::vector<double>& reference, double tolerance) {
  if (times.empty()) return 1.0;
  std::size_t near = 0;
  for (double t : times) {
    // The first reference not before the window decides: if it lies past t + tolerance, so do all
    // later ones. With t 1.0 and tolerance 0.02, 1.01 counts and 1.03 does not. An empty reference
    // gives 0.
    const auto after = std::lower_bound(reference.begin(), reference.end(), t - tolerance);
    near += after != reference.end() && *after <= t + tolerance;
  }
  return static_cast<double>(near) / static_cast<double>(times.size());
}

}  // namespace moxa::analysis::testmusic
