// Reading a generated sync script of about 1 MB; the target is under 50 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "sync/demo_sync.h"
#include "sync/sync_writer.h"

namespace {

std::string GeneratedScript(size_t bytes) {
  std::ostringstream s;
  s << "*CHANNELS {\r\n";
  int dot = 0;
  for (int channel = 0; static_cast<size_t>(s.tellp()) < bytes * 3 / 4; ++channel) {
    s << "  *CHANNEL {\r\n";
    for (int i = 0; i < 200; ++i, ++dot) {
      s << "    *DOT { *FRAME " << dot * 1.25 << " *QUANTITY 2 *VALUE 1 " << dot % 256 << " *VALUE 2 "
        << (dot * 7) % 100 << " }\r\n";
    }
    s << "  }\r\n";
  }
  s << "}\r\n*PARTS {\r\n";
  for (int part = 0; static_cast<size_t>(s.tellp()) < bytes; ++part) {
    s << "  *PART { *NAME \"BLOM_FG\" *START " << part * 10 << " *STOP " << part * 10 + 500.5
      << " *CHANNELS { *QUANTITY 2 *CHANNEL 1 1 *CHANNEL 2 2 } }\r\n";
  }
  s << "}\r\n";
  return s.str();
}

const std::string& Script() {
  static const std::string script = GeneratedScript(1 << 20);
  return script;
}

void BM_ReadSyncScriptFromMemory(benchmark::State& state) {
  for (auto _ : state) {
    std::istringstream in(Script());
    moxa::sync::TMp3SyncTokenizer reader(in);
    benchmark::DoNotOptimize(reader.SyncModel.Parts.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Script().size()));
}
BENCHMARK(BM_ReadSyncScriptFromMemory)->Unit(benchmark::kMillisecond);

// Through the file-name constructor, as start-up reads "sync.vrb".
void BM_ReadSyncScriptFromFile(benchmark::State& state) {
  const std::string path = "moxa_sync_bench.vrb";
  {
    std::ofstream out(path, std::ios::binary);
    out << Script();
  }
  for (auto _ : state) {
    moxa::sync::TMp3SyncTokenizer reader(path);
    benchmark::DoNotOptimize(reader.SyncModel.Parts.size());
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Script().size()));
}
BENCHMARK(BM_ReadSyncScriptFromFile)->Unit(benchmark::kMillisecond);

// Dev mode's save of the same script after an edit (a dot moved, one added):
// the text of everything else kept, and the result read back to check it.
// Target: under 200 ms for 1 MB (a key press, not a frame).
void BM_WriteEditedSyncScript(benchmark::State& state) {
  std::istringstream in(Script());
  const moxa::sync::TMp3SyncTokenizer reader(in);
  moxa::sync::TSyncDemo model = reader.SyncModel;
  auto& dots = model.Channels.front().Dots;
  dots.front().Frame += 0.5;
  moxa::sync::TSyncDot dot = dots.back();
  dot.Frame += 10;
  dots.push_back(dot);
  for (auto _ : state) {
    const moxa::sync::TScriptText written = moxa::sync::WriteSyncScript(model, reader.Original.get(), "sync.vrb");
    benchmark::DoNotOptimize(written.Text.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Script().size()));
}
BENCHMARK(BM_WriteEditedSyncScript)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Hostile input: 250,000 dots of one channel that all fall due in one frame,
// walked as the dispatch walks them. Target: in proportion to the dots
// delivered (well under a frame's 16 ms for a quarter million).
void BM_DeliverQuarterMillionDotsInOneFrame(benchmark::State& state) {
  static const moxa::sync::TSyncDemo model = [] {
    moxa::sync::TSyncDemo m;
    m.Channels.emplace_back();
    for (int i = 0; i < 250000; ++i) {
      moxa::sync::TSyncDot dot;
      dot.Frame = 100.0 + i * 0.0002;
      dot.SetQuantity(1);
      m.Channels.back().AddDot(dot);
    }
    return m;
  }();
  for (auto _ : state) {
    const moxa::sync::TSyncDot* dot = nullptr;
    std::size_t position = 0;
    int delivered = 0;
    for (double from = 100; moxa::sync::FindDueDot(model, 0, dot, from, 200, position); from = dot->Frame + 0.0001)
      ++delivered;
    benchmark::DoNotOptimize(delivered);
  }
}
BENCHMARK(BM_DeliverQuarterMillionDotsInOneFrame)->Unit(benchmark::kMillisecond);

}  // namespace
