// Capture speed: the real program capturing the show at 640 x 480 and 60
// frames per second into PNG files, measured from outside. Reports frames per
// second (from the first frame on disk to the end) and the time from process
// start to the first frame on disk. Needs a display (run under
// `xvfb-run -a env SDL_AUDIODRIVER=dummy build/benches/moxa_benches
//  --benchmark_filter=Capture`) and the built program and data.
// Target on the 2-core development machine under llvmpipe: 60 frames per second or more.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// benches/moxa_benches lives in build/benches/.
fs::path BuildDir() { return fs::canonical("/proc/self/exe").parent_path().parent_path(); }

struct CaptureRun {
  int Status = -1;
  double SecondsToFirstFrame = 0.0;
  double TotalSeconds = 0.0;
  size_t Frames = 0;
};

size_t CountFrames(const fs::path& dir) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".png") ++count;
  return count;
}

// Starts the program in the data folder, its output in a log beside the frames,
// and polls for the first frame file.
CaptureRun Capture(const std::vector<std::string>& extra) {
  const fs::path build = BuildDir();
  const fs::path out = fs::temp_directory_path() / "moxa-capture-bench";
  fs::remove_all(out);
  fs::create_directories(out / "frames");
  std::vector<std::string> argv = {(build / "moxa-demo").string(), "--capture", (out / "frames").string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, (build / "data").c_str());
  const std::string log = (out / "capture.log").string();
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);

  CaptureRun run;
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  const fs::path first = out / "frames" / "frame-000000.png";
  int raw = 0;
  bool seen = false;
  for (;;) {
    if (!seen && fs::exists(first)) {
      seen = true;
      run.SecondsToFirstFrame = std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (waitpid(pid, &raw, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(seen ? 20 : 1));
  }
  run.TotalSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.Frames = CountFrames(out / "frames");
  return run;
}

void Report(benchmark::State& state, const CaptureRun& run) {
  if (run.Status != 0) {
    state.SkipWithError("capture failed (no display? see /tmp/moxa-capture-bench/capture.log)");
    return;
  }
  const double capturing = run.TotalSeconds - run.SecondsToFirstFrame;
  state.counters["frames"] = static_cast<double>(run.Frames);
  state.counters["fps"] = capturing > 0 ? static_cast<double>(run.Frames) / capturing : 0.0;
  state.counters["start_to_first_frame_s"] = run.SecondsToFirstFrame;
}

// The first ten seconds: quick to run, includes start-up.
void BM_CaptureTenSeconds(benchmark::State& state) {
  for (auto _ : state) Report(state, Capture({"--to", "10"}));
}
BENCHMARK(BM_CaptureTenSeconds)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The whole show, as the speed target states it.
void BM_CaptureWholeShow(benchmark::State& state) {
  for (auto _ : state) Report(state, Capture({}));
}
BENCHMARK(BM_CaptureWholeShow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
