#pragma once
// Runs a built program (the demo, or a reference program) from outside and
// measures it: wall time from spawn to exit, the CPU it used (user + system,
// its threads included) and its peak resident memory. Output goes to a log in
// /tmp/moxa-bench, never to the benchmark's own output.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace moxa::bench {

struct ProgramRun {
  int Status = -1;  // exit status; -1 when it could not start or was killed
  double WallSeconds = 0.0;
  double CpuSeconds = 0.0;
  double PeakMegabytes = 0.0;
  double MarkSeconds = -1.0;  // RunUntilLine: spawn to the marking line; -1 when none came
};

// build/ (the benchmark runs as build/benches/moxa_benches).
std::string BuildDir();
// /tmp/moxa-bench/<name>, the folder made when missing.
std::string Scratch(const std::string& name);
// Scratch(name), emptied and made anew.
std::string FreshScratchDir(const std::string& name);
size_t CountPngFiles(const std::string& dir);

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& workingDir,
                      const std::string& log);
// build/moxa-demo with `args`, in build/data.
ProgramRun RunDemo(const std::vector<std::string>& args);

// Runs the program with its standard output and error on a pipe (copied to
// `log`), notes when the first line for which `marks` is true arrives, then
// ends the program with SIGTERM (when `stopAtMark`) or waits for its exit.
ProgramRun RunUntilLine(const std::vector<std::string>& argv, const std::string& workingDir, const std::string& log,
                        const std::function<bool(const std::string&)>& marks, bool stopAtMark);

}  // namespace moxa::bench
