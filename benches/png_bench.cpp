// The PNG encoders side by side on the show's own frames: zlib's fastest
// level with the Sub filter (what libpng wrote before), zlib's RLE strategy
// with the Up filter, libdeflate's fastest level with Up, and the frame
// encoder capture uses with Up; then the whole PNG file as capture writes it.
// One frame every half second of the show is captured first (needs a display
// and the built program and data):
//   build/moxa_with_xserver env SDL_AUDIODRIVER=dummy build/benches/moxa_benches
//     --benchmark_filter=PngEncoder
// Counters: milliseconds of one core per frame (the encoding alone) and
// kilobytes per frame.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "benches/program_run.h"
#include "capture/capture.h"
#include "platform/frame_deflate.h"
#include "platform/linux/png_reader.h"
#include "platform/png_writer.h"

namespace {

using namespace moxa;

// How a frame is given to an encoder: its RGB pixels, or rows with a filter.
enum class TInput { Rgb, Up, Sub };

std::vector<uint8_t> Filtered(const std::vector<uint8_t>& rgb, int width, int height, bool up) {
  const size_t stride = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> rows((stride + 1) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    uint8_t* out = &rows[static_cast<size_t>(y) * (stride + 1)];
    const uint8_t* row = &rgb[static_cast<size_t>(y) * stride];
    *out++ = up ? 2 : 1;
    for (size_t i = 0; i < stride; ++i) {
      const uint8_t before = up ? (y > 0 ? row[i - stride] : 0) : (i >= 3 ? row[i - 3] : 0);
      out[i] = static_cast<uint8_t>(row[i] - before);
    }
  }
  return rows;
}

// The show's frames, captured once. They are decoded one at a time while the
// encoders are timed: held all at once, their half a gigabyte would raise
// this process's peak memory, which every program the other benchmarks start
// inherits in its own peak (a spawned child's count starts from it).
const std::vector<std::string>& ShowFrameFiles() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> names;
    const std::string dir = bench::FreshScratchDir("png-frames");
    if (bench::RunDemo({"--capture", dir, "--fps", "2"}).Status != 0) return names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    return names;
  }();
  return files;
}

std::vector<uint8_t> Prepare(const std::string& file, TInput input) {
  platform::RgbImage image = platform::ReadPngFile(file);
  if (input == TInput::Rgb) return std::move(image.Pixels);
  return Filtered(image.Pixels, image.Width, image.Height, input == TInput::Up);
}

template <typename Encode>
void Measure(benchmark::State& state, TInput input, Encode encode) {
  const std::vector<std::string>& files = ShowFrameFiles();
  if (files.empty()) {
    state.SkipWithError("capture failed (no display? see /tmp/moxa-bench/demo.log)");
    return;
  }
  size_t bytes = 0, frames = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    for (const std::string& file : files) {
      const std::vector<uint8_t> frame = Prepare(file, input);
      const auto start = std::chrono::steady_clock::now();
      bytes += encode(frame);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    frames += files.size();
  }
  state.counters["ms_per_frame"] = seconds * 1000.0 / static_cast<double>(frames);
  state.counters["kb_per_frame"] = static_cast<double>(bytes) / 1024.0 / static_cast<double>(frames);
}

size_t Zlib(const std::vector<uint8_t>& rows, int strategy) {
  thread_local std::vector<uint8_t> out;
  out.resize(compressBound(static_cast<uLong>(rows.size())));
  z_stream z{};
  deflateInit2(&z, 1, Z_DEFLATED, 15, 8, strategy);
  z.next_in = const_cast<Bytef*>(rows.data());
  z.avail_in = static_cast<uInt>(rows.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  const size_t size = z.total_out;
  deflateEnd(&z);
  return size;
}

void BM_PngEncoderZlibLevel1Sub(benchmark::State& state) {
  Measure(state, TInput::Sub, [](const auto& rows) { return Zlib(rows, Z_DEFAULT_STRATEGY); });
}
void BM_PngEncoderZlibRleUp(benchmark::State& state) {
  Measure(state, TInput::Up, [](const auto& rows) { return Zlib(rows, Z_RLE); });
}
void BM_PngEncoderLibdeflateLevel1Up(benchmark::State& state) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
  std::vector<uint8_t> out;
  Measure(state, TInput::Up, [&](const auto& rows) {
    out.resize(libdeflate_zlib_compress_bound(compressor, rows.size()));
    return libdeflate_zlib_compress(compressor, rows.data(), rows.size(), out.data(), out.size());
  });
  libdeflate_free_compressor(compressor);
}
void BM_PngEncoderFrameEncoderUp(benchmark::State& state) {
  std::vector<uint8_t> out;
  Measure(state, TInput::Up, [&](const auto& rows) {
    platform::ZlibCompressFrame(rows.data(), rows.size(), 3, out);
    return out.size();
  });
}
// The whole file as capture makes it: filter, deflate, chunks and CRCs.
void BM_PngEncoderWholeFile(benchmark::State& state) {
  Measure(state, TInput::Rgb, [](const auto& rgb) {
    return platform::EncodePng(rgb, capture::kCaptureWidth, capture::kCaptureHeight).size();
  });
}

BENCHMARK(BM_PngEncoderZlibLevel1Sub)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncoderZlibRleUp)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncoderLibdeflateLevel1Up)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncoderFrameEncoderUp)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncoderWholeFile)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
