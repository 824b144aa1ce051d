#pragma once
// TTiming: the demo clock. Turns a time source into a demo time and a frame
// delta; both read operations answer in hundredths of a second, the fields hold
// seconds.
//
// Sources: the performance counter (SetUseCounter(true)), the play position of
// an audio stream (false, the default after construction), or a fixed step per
// Advance (SetFixedStep, used by capture so every run gives the same frames).
//
// Contract of Advance with the counter: delta = (reading - previous) / frequency,
// not corrected when negative; the debug channel gets "current, previous, difference".
// With the stream: delta from the byte position (176400 bytes per second), total
// follows the position directly, nothing is written to the debug channel.
// Reset sets the total to 0 and leaves the previous reading and delta alone.
//
// Following the music (SetFollowAudio(true), counter source): while the
// stream plays, each Advance draws the clock toward the position the
// listener hears. A difference of up to 8 ms is taken in gently, a tenth per
// frame; a larger one (the sound stalled or jumped) at once, forward or by
// holding the clock until the music comes (the delta is never below 0, so
// demo time never goes back). From the music's first playing frame on (also
// after it ended, with no correction then), once per second of counter time
// the debug channel gets "Music <s> s, clock <s> s, drift <ms> ms" (music
// position, demo time, music minus clock), seconds to 1 ms.
//
// After a seek (SeekFrame) or a resume (Resynchronize) the music's heard
// position stands still until the device takes its first buffer from the new
// place (up to one buffer, about 46 ms). That is no stall: the clock runs on
// the counter until the music moves, so the next frame is shown at once, and
// the difference found when it moves (the clock ahead by at most that wait)
// is taken in gently, a tenth per frame, up to kRestartLag, for as many
// frames as that takes from kRestartLag (24); a larger one is a stall and is
// taken in at once as usual, and so is what is left after those frames (a
// device slower than the counter outruns the gentle gain).
#include <cstdint>
#include <string>

namespace moxa::platform {
class Counter;
class Audio;
}  // namespace moxa::platform

namespace moxa::runtime {

class TTiming {
 public:
  // Reads the frequency of `counter` once. `audio` answers stream positions.
  TTiming(platform::Counter& counter, platform::Audio& audio);
  virtual ~TTiming() = default;

  virtual float Delta() const;   // last frame's length, hundredths of a second
  virtual double Time() const;   // demo time, hundredths of a second

  void SetUseCounter(bool flag);
  void SetAudioStream(uint32_t handle);
  uint32_t AudioStream() const { return stream_; }
  // Each Advance moves the clock by exactly `hundredths`; overrides the other sources.
  void SetFixedStep(double hundredths);
  void SetFollowAudio(bool on) { followAudio_ = on; }
  // Music position minus demo time at the last Advance that read the music,
  // in seconds (0 before any).
  double Drift() const { return drift_; }
  void Advance();
  void Reset();
  // Puts the clock on show frame `frame` of a run at `stepHundredths` per
  // frame: Time reads that frame's time as the fixed step computes it, Delta
  // the step. The next Advance goes on from there with the clock's source (the
  // counter measures from the moment of this call). With a fixed step of its
  // own the clock must have the same step.
  void SeekFrame(int64_t frame, double stepHundredths);
  // After a pause: the next Advance measures from now (the counter, or the
  // stream's position), so the paused time is not counted. Time and Delta stay.
  void Resynchronize();
  // Time of show frame `frame` at `stepHundredths` per frame, in hundredths.
  static double FrameTime(int64_t frame, double stepHundredths);

  const std::string& DebugText() const { return debugText_; }

 private:
  void AdvanceCounter();
  void AdvanceStream();
  void AdvanceFixed();
  void FollowAudio();
  void ReportDrift();
  bool WaitingForMusic(uint32_t position);
  double Correction(double difference);
  void AwaitMusicRestart();
  double FixedTime() const;  // hundredths

  platform::Counter& counter_;
  platform::Audio& audio_;
  bool useCounter_ = false;
  bool fixedStep_ = false;
  double stepSeconds_ = 0.0;
  double stepHundredths_ = 0.0;
  double stepsPerSecond_ = 0.0;  // N when the step is 100 / N, else 0
  int64_t fixedSteps_ = 0;
  int64_t previousReading_ = 0;
  int64_t frequency_ = 0;
  float delta_ = 0.0f;
  double total_ = 0.0;
  // The sought frame's exact time until the next Advance (total_ in seconds
  // may not give it back to the last bit); negative: none.
  double seekTime_ = -1.0;
  uint32_t stream_ = 0;
  int64_t currentReading_ = 0;
  uint32_t currentPosition_ = 0;
  int64_t difference_ = 0;
  double frequencyAsFloat_ = 0.0;
  std::string debugText_;
  bool followAudio_ = false;
  bool musicRead_ = false;  // the music has played: Advance reads it
  double music_ = 0.0;      // seconds
  double drift_ = 0.0;
  // After a seek or resume: waiting for the music to move from the position
  // first read, then taking in the difference gently.
  enum class TRestart { None, Waiting, Settling };
  TRestart restart_ = TRestart::None;
  bool restartRead_ = false;
  int settlingFrames_ = 0;
  uint32_t restartPosition_ = 0;
  bool reported_ = false;
  int64_t lastReport_ = 0;
};

}  // namespace moxa::runtime
