// Dev mode's costs in the running program: the status strip drawn over a
// frame with the whole timeline (waveform of the 90 s soundtrack, beat grid
// at 4 rows per beat, onsets, the show's parts and dots, a selection), over
// the whole show and zoomed to 10 s (target: under 1 ms, including the wait
// for the driver to finish it; on a loaded machine read the process's CPU
// time per frame, which counts the driver's threads but not the waits for a
// core),
// and the whole process's CPU use while the show is paused (target: no more
// than one display refresh's worth of work per frame: the held picture and
// the strip about 60 times a second). Needs a display:
// `build/moxa_with_xserver env SDL_AUDIODRIVER=dummy build/benches/moxa_benches
//  --benchmark_filter=Dev`, and the built data.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>

#include "analysis/analysis.h"
#include "app/dev_mode.h"
#include "app/overlay.h"
#include "app/program.h"
#include "app/status_strip.h"
#include "gr/opengl.h"
#include "platform/audio.h"
#include "platform/counter.h"
#include "sync/demo_sync.h"

namespace {

namespace fs = std::filesystem;
using moxa::app::TDemoProgram;

fs::path DataDir() { return fs::canonical("/proc/self/exe").parent_path().parent_path() / "data"; }

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

moxa::app::TProgramOptions Options() {
  moxa::app::TProgramOptions options;
  options.Mute = true;
  options.MessageBoxes = false;
  options.StartSeconds = 40.0;
  return options;
}

// An analysis shaped like the show's soundtrack's: a loudness value every
// hundredth with a kick on every beat (120 BPM), an onset on each.
moxa::analysis::TAnalysis SoundtrackLikeAnalysis() {
  moxa::analysis::TAnalysis analysis;
  analysis.envelope.resize(9000);
  for (size_t i = 0; i < analysis.envelope.size(); ++i)
    analysis.envelope[i] = 0.3f + 0.6f * static_cast<float>(std::exp(-static_cast<double>(i % 50) / 8.0));
  for (int beat = 0; beat < 180; ++beat) analysis.onsets.push_back(beat * 0.5);
  analysis.grid_found = true;
  return analysis;
}

void BM_DevStatusStrip(benchmark::State& state) {
  const fs::path previous = fs::current_path();
  fs::current_path(DataDir());
  try {
    TDemoProgram program(Options(), moxa::platform::SystemAudio(), moxa::platform::SystemCounter());
    program.Start();
    moxa::app::TStatusStrip strip;
    const moxa::analysis::TAnalysis analysis = SoundtrackLikeAnalysis();
    moxa::app::TStripState strip_state;
    strip_state.Seconds = 40.0;
    strip_state.ShowEnd = 90.0;
    strip_state.LoopStart = 38.0;
    strip_state.LoopEnd = 42.5;
    strip_state.Looping = true;
    strip_state.Analysis = state.range(1) != 0 ? &analysis : nullptr;
    strip_state.RowsPerBeat = 4;
    strip_state.Selection.Part = 3;
    strip_state.Selection.Channel = 0;
    strip_state.Selection.Dots = {{0, 2}, {0, 3}, {0, 4}};
    const double span = static_cast<double>(state.range(0));
    if (span < strip_state.ShowEnd) strip_state.View = {35.0, 35.0 + span};
    moxa::gr::GL.glFinish();
    // The whole process's CPU time (the driver's threads too) per frame: on a
    // loaded machine the real time also counts the waits for a core.
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
      {
        const moxa::app::TOverlay overlay(640, 480);
        strip.Draw(overlay, 640, 480, strip_state, program.SyncReader().SyncModel);
      }
      moxa::gr::GL.glFinish();
      strip_state.Seconds += 1.0 / 60;
    }
    state.counters["process_cpu_us_per_frame"] =
        (ProcessCpuSeconds() - cpuBefore) * 1e6 / static_cast<double>(state.iterations());
    program.Shutdown();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
  fs::current_path(previous);
}
// The arguments: the seconds in view, and whether there is an analysis (without
// one the strip draws about what it drew before it had a waveform and a grid).
BENCHMARK(BM_DevStatusStrip)
    ->Args({90, 1})
    ->Args({10, 1})
    ->Args({90, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Dev mode paused for two seconds.
class PausedForTwoSeconds : public moxa::app::TDevMode {
 public:
  using TDevMode::TDevMode;
  void BeginFrame() override {
    TDevMode::BeginFrame();
    if (!Paused() && ++frames_ == 10) {
      SetPaused(true);
      cpuAtPause_ = ProcessCpuSeconds();
      pausedAt_ = std::chrono::steady_clock::now();
    }
    if (Paused()) ++heldFrames_;
  }
  bool Done() const override {
    return Paused() && std::chrono::steady_clock::now() - pausedAt_ > std::chrono::seconds(2);
  }
  double CpuAtPause() const { return cpuAtPause_; }
  int HeldFrames() const { return heldFrames_; }

 private:
  int frames_ = 0;
  int heldFrames_ = 0;
  double cpuAtPause_ = 0.0;
  std::chrono::steady_clock::time_point pausedAt_{};
};

void BM_DevPausedCpu(benchmark::State& state) {
  const fs::path previous = fs::current_path();
  fs::current_path(DataDir());
  for (auto _ : state) {
    try {
      TDemoProgram program(Options(), moxa::platform::SystemAudio(), moxa::platform::SystemCounter());
      PausedForTwoSeconds dev(program);
      program.Start(&dev);
      program.Run();
      const double cpu = ProcessCpuSeconds() - dev.CpuAtPause();
      state.counters["cpu_percent_of_one_core"] = cpu / 2.0 * 100.0;
      state.counters["held_frames_per_s"] = dev.HeldFrames() / 2.0;
      state.counters["cpu_ms_per_held_frame"] = cpu * 1000.0 / dev.HeldFrames();
      program.Shutdown();
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
    }
  }
  fs::current_path(previous);
}
BENCHMARK(BM_DevPausedCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
