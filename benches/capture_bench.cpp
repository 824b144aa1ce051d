// Capture speed, measured from outside on the real program, side by side in
// one run so the ratios hold on a busy machine (the absolute numbers do not).
// Needs a display and the built program and data:
//   build/moxa_with_xserver env SDL_AUDIODRIVER=dummy build/benches/moxa_benches
//     --benchmark_filter=Capture
// Targets on the 2-core development machine under llvmpipe, when it is idle:
// the whole show at 640 x 480, 60 fps, PNG at 120 frames per second or more,
// and PNG capture CPU / render-only CPU at most 1.25 (`cpu_ratio`).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benches/program_run.h"

namespace {

using moxa::bench::ProgramRun;
using moxa::bench::RunDemo;

// Render only: the same frames drawn and read back for a contact sheet (one
// small tile a second), so nearly nothing is encoded or written.
std::vector<std::string> RenderOnly(std::vector<std::string> extra) {
  extra.insert(extra.begin(), {"--contact-sheet", moxa::bench::Scratch("render-only.png")});
  return extra;
}

std::vector<std::string> PngCapture(std::vector<std::string> extra) {
  extra.insert(extra.begin(), {"--capture", moxa::bench::FreshScratchDir("frames")});
  return extra;
}

void SideBySide(benchmark::State& state, const std::vector<std::string>& range) {
  ProgramRun png, render;
  for (auto _ : state) {
    png = RunDemo(PngCapture(range));
    render = RunDemo(RenderOnly(range));
  }
  if (png.Status != 0 || render.Status != 0) {
    state.SkipWithError("capture failed (no display? see the program's log in /tmp/moxa-bench)");
    return;
  }
  const double frames = static_cast<double>(moxa::bench::CountPngFiles(moxa::bench::Scratch("frames")));
  state.counters["png_fps"] = frames / png.WallSeconds;
  state.counters["render_fps"] = frames / render.WallSeconds;
  state.counters["png_cpu_ms_per_frame"] = png.CpuSeconds * 1000.0 / frames;
  state.counters["render_cpu_ms_per_frame"] = render.CpuSeconds * 1000.0 / frames;
  state.counters["cpu_ratio"] = png.CpuSeconds / render.CpuSeconds;
}

// The first ten seconds: quick to run.
void BM_CapturePngVsRenderTenSeconds(benchmark::State& state) { SideBySide(state, {"--to", "10"}); }
BENCHMARK(BM_CapturePngVsRenderTenSeconds)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The whole show, as the speed target states it.
void BM_CapturePngVsRenderWholeShow(benchmark::State& state) { SideBySide(state, {}); }
BENCHMARK(BM_CapturePngVsRenderWholeShow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Large frames with and without antialiasing, side by side in one run: two
// seconds of the knot over the orbits at 60 fps into PNG files.
void BM_CaptureLargeFrames(benchmark::State& state) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1920x1080", "1"}, {"1920x1080", "4"}, {"3840x2160", "1"}, {"3840x2160", "4"}};
  std::vector<ProgramRun> runs;
  for (auto _ : state) {
    runs.clear();
    for (const auto& [size, aa] : cases) runs.push_back(RunDemo(PngCapture({"--from", "27", "--to", "29", "--size", size, "--aa", aa})));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    if (runs[i].Status != 0) {
      state.SkipWithError("capture failed (see /tmp/moxa-bench/demo.log)");
      return;
    }
    const std::string name = (cases[i].first == "1920x1080" ? "1080p" : "4k") + std::string("_aa") + cases[i].second;
    state.counters[name + "_fps"] = 120.0 / runs[i].WallSeconds;
    state.counters[name + "_cpu_ms_per_frame"] = runs[i].CpuSeconds * 1000.0 / 120.0;
  }
}
BENCHMARK(BM_CaptureLargeFrames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Split capture: ten seconds of show at 60 fps by scripts/capture-parallel
// with 2 jobs against 1, side by side.
void BM_CaptureSplitTwoJobsAgainstOne(benchmark::State& state) {
  const std::string script = std::string(MOXA_SOURCE_DIR) + "/scripts/capture-parallel";
  const auto split = [&](const char* jobs) {
    return moxa::bench::RunProgram({script, "-j", jobs, "--demo", moxa::bench::BuildDir() + "/moxa-demo", "--from",
                                    "20", "--to", "30", "--capture", moxa::bench::FreshScratchDir("split")},
                                   moxa::bench::BuildDir(), moxa::bench::Scratch("split.log"));
  };
  ProgramRun one, two;
  for (auto _ : state) {
    one = split("1");
    two = split("2");
  }
  if (one.Status != 0 || two.Status != 0) {
    state.SkipWithError("split capture failed (see /tmp/moxa-bench/split.log)");
    return;
  }
  state.counters["one_job_s"] = one.WallSeconds;
  state.counters["two_jobs_s"] = two.WallSeconds;
  state.counters["speed_up"] = one.WallSeconds / two.WallSeconds;
}
BENCHMARK(BM_CaptureSplitTwoJobsAgainstOne)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
