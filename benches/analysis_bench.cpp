// The soundtrack's analysis, which dev mode runs when it starts; the target
// for the show's 90 s soundtrack is under 1 s. Reported with the decoding
// (the file read, decoded and analysed) and without it (the analysis of
// samples decoded once before). Needs the built data
// (build/data/klumpa-song.mp3).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "app/analyse_mode.h"
#include "platform/sound_decoder.h"

namespace {

namespace fs = std::filesystem;

std::string SoundtrackFile() {
  return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "data" / "klumpa-song.mp3").string();
}

const moxa::platform::DecodedSound& Decoded() {
  static const moxa::platform::DecodedSound sound = [] {
    std::ifstream file(SoundtrackFile(), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return moxa::platform::DecodeMp3(bytes.data(), bytes.size());
  }();
  return sound;
}

void BM_AnalyseSoundtrackFromItsFile(benchmark::State& state) {
  const std::string file = SoundtrackFile();
  for (auto _ : state) {
    const moxa::analysis::TAnalysis analysis = moxa::app::AnalyseSoundtrackFile(file).Analysis;
    benchmark::DoNotOptimize(analysis.onsets.data());
  }
}
BENCHMARK(BM_AnalyseSoundtrackFromItsFile)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_AnalyseDecodedSoundtrack(benchmark::State& state) {
  const moxa::platform::DecodedSound& sound = Decoded();
  for (auto _ : state) {
    const moxa::analysis::TAnalysis analysis =
        moxa::analysis::Analyse(sound.Samples.data(), sound.Samples.size(), sound.SampleRate);
    benchmark::DoNotOptimize(analysis.onsets.data());
  }
  state.counters["sound_s"] = static_cast<double>(sound.Samples.size()) / sound.SampleRate;
}
BENCHMARK(BM_AnalyseDecodedSoundtrack)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_DecodeSoundtrack(benchmark::State& state) {
  std::ifstream file(SoundtrackFile(), std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  for (auto _ : state) {
    const moxa::platform::DecodedSound sound = moxa::platform::DecodeMp3(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(sound.Samples.data());
  }
}
BENCHMARK(BM_DecodeSoundtrack)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
