// Start-up: process start to the first frame of the show, against the floor
// of a bare program that opens an SDL2 window with an OpenGL context, clears
// and swaps once (benches/bare/bare_gl.cpp), side by side in one run: the two
// alternate, and each one's median of several runs is kept. Target: `ratio`
// at most 1.5. A second benchmark times a one-frame capture from spawn to
// exit. Needs a display:
//   build/moxa_with_xserver env SDL_AUDIODRIVER=dummy build/benches/moxa_benches
//     --benchmark_filter=StartUp
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "benches/program_run.h"

namespace {

using moxa::bench::ProgramRun;

constexpr int kRuns = 7;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool IsFirstFrameLine(const std::string& line) { return line == "First frame of the show presented"; }

// Spawn to the first frame shown: the bare program's line after its swap,
// and the demo's debug line after the show's first frame is presented (the
// demo plays normally, with SDL's dummy sound driver when the caller sets it,
// and is ended there).
void BM_StartUpAgainstBareSdlGl(benchmark::State& state) {
  std::vector<double> bare, demo, bareMemory, demoMemory;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      const ProgramRun b = moxa::bench::RunUntilLine(
          {moxa::bench::BuildDir() + "/benches/moxa_bare_gl"}, moxa::bench::BuildDir(), moxa::bench::Scratch("bare.log"),
          [](const std::string& line) { return line == "presented"; }, false);
      const ProgramRun d = moxa::bench::RunUntilLine({moxa::bench::BuildDir() + "/moxa-demo", "--debug"},
                                                     moxa::bench::BuildDir() + "/data",
                                                     moxa::bench::Scratch("demo.log"), IsFirstFrameLine, true);
      if (b.MarkSeconds < 0 || d.MarkSeconds < 0) {
        state.SkipWithError("a run showed no frame (no display? see /tmp/moxa-bench/*.log)");
        return;
      }
      bare.push_back(b.MarkSeconds);
      demo.push_back(d.MarkSeconds);
      bareMemory.push_back(b.PeakMegabytes);
      demoMemory.push_back(d.PeakMegabytes);
    }
  }
  state.counters["bare_ms"] = Median(bare) * 1000.0;
  state.counters["demo_ms"] = Median(demo) * 1000.0;
  state.counters["ratio"] = Median(demo) / Median(bare);
  state.counters["bare_peak_MB"] = Median(bareMemory);
  state.counters["demo_peak_MB"] = Median(demoMemory);
}
BENCHMARK(BM_StartUpAgainstBareSdlGl)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Spawn to exit of a capture of the first frame only, against the bare
// program's spawn to exit: what a script that captures pays per process.
void BM_FirstCaptureFrameSpawnToExit(benchmark::State& state) {
  std::vector<double> bare, demo;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      const ProgramRun b = moxa::bench::RunProgram({moxa::bench::BuildDir() + "/benches/moxa_bare_gl"},
                                                   moxa::bench::BuildDir(), moxa::bench::Scratch("bare.log"));
      const ProgramRun d =
          moxa::bench::RunDemo({"--capture", moxa::bench::FreshScratchDir("first-frame"), "--to", "0.01"});
      if (b.Status != 0 || d.Status != 0) {
        state.SkipWithError("a run failed (no display? see /tmp/moxa-bench/*.log)");
        return;
      }
      bare.push_back(b.WallSeconds);
      demo.push_back(d.WallSeconds);
    }
  }
  state.counters["bare_ms"] = Median(bare) * 1000.0;
  state.counters["demo_ms"] = Median(demo) * 1000.0;
  state.counters["ratio"] = Median(demo) / Median(bare);
}
BENCHMARK(BM_FirstCaptureFrameSpawnToExit)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
