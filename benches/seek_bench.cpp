// Seek speed: how long the running program takes to land on a moment of the
// show (replaying the dispatch from 0 without drawing, then putting the clock
// and the music there), for moments across the 90 s show. Needs a display:
// `xvfb-run -a env SDL_AUDIODRIVER=dummy build/benches/moxa_benches
//  --benchmark_filter=Seek`, and the built data.
// Target on the 2-core development machine under llvmpipe: at most 0.5 s
// for any moment, the end of the show being the longest replay.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "app/program.h"
#include "platform/audio.h"
#include "platform/counter.h"
#include "runtime/replay.h"

namespace {

namespace fs = std::filesystem;

// benches/moxa_benches lives in build/benches/; the data in build/data/.
fs::path DataDir() { return fs::canonical("/proc/self/exe").parent_path().parent_path() / "data"; }

void BM_SeekTo(benchmark::State& state) {
  const double seconds = static_cast<double>(state.range(0));
  const fs::path previous = fs::current_path();
  fs::current_path(DataDir());
  moxa::app::TProgramOptions options;
  options.Mute = true;
  options.MessageBoxes = false;
  try {
    moxa::app::TDemoProgram program(options, moxa::platform::SystemAudio(), moxa::platform::SystemCounter());
    program.Start();
    const int64_t frame = moxa::runtime::FrameAtOrAfter(seconds, moxa::app::TDemoProgram::kReplayFps);
    for (auto _ : state) program.SeekToFrame(frame);
    program.Shutdown();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
  fs::current_path(previous);
}
BENCHMARK(BM_SeekTo)->Arg(10)->Arg(45)->Arg(89)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
