// The soundtrack decoded for its analysis on the Linux desktop: libmpg123,
// the decoder SDL2_mixer plays MP3 through, opened at run time like the mixer
// itself (platform/linux/run_time_library.h). It is fed the file's bytes and
// needs no audio device, so it runs beside the playing show, on any thread.
#define MPG123_ENUM_API  // the plain names the library has always exported
#include <mpg123.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/error.h"
#include "platform/linux/run_time_library.h"
#include "platform/sound_decoder.h"

#define MOXA_MPG123_FUNCTIONS(X)                                                                       \
  X(mpg123_init) X(mpg123_new) X(mpg123_delete) X(mpg123_param) X(mpg123_format_none) X(mpg123_format) \
  X(mpg123_open_feed) X(mpg123_feed) X(mpg123_read) X(mpg123_getformat) X(mpg123_plain_strerror)     \
  X(mpg123_strerror) X(mpg123_rates)

namespace moxa::platform {
namespace {

struct Mpg123Functions {
#define MOXA_MPG123_POINTER(name) decltype(&::name) name = nullptr;
  MOXA_MPG123_FUNCTIONS(MOXA_MPG123_POINTER)
#undef MOXA_MPG123_POINTER
};

std::vector<RunTimeSymbol> Symbols(Mpg123Functions& table) {
#define MOXA_MPG123_SYMBOL(name) {#name, reinterpret_cast<void**>(&table.name)},
  return {MOXA_MPG123_FUNCTIONS(MOXA_MPG123_SYMBOL)};
#undef MOXA_MPG123_SYMBOL
}

constexpr const char* kLibrary = "libmpg123.so.0";

// The library, initialised once (mpg123_init is not thread-safe in the
// versions that still need it).
const Mpg123Functions& Library() {
  static RunTimeTable<Mpg123Functions> table(kLibrary, Symbols);
  static std::once_flag once;
  static int init = MPG123_ERR;
  const Mpg123Functions* mpg = table.Get();
  if (mpg == nullptr) throw Error("no MP3 decoder: " + table.Error());
  std::call_once(once, [mpg] { init = mpg->mpg123_init(); });
  if (init != MPG123_OK)
    throw Error(std::string("no MP3 decoder: ") + kLibrary + " fails to start (" + mpg->mpg123_plain_strerror(init) + ")");
  return *mpg;
}

struct HandleDeleter {
  const Mpg123Functions* mpg;
  void operator()(mpg123_handle* handle) const { mpg->mpg123_delete(handle); }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// A decoder that gives 16-bit samples, mono or stereo, at the file's own
// rate (no resampling), quietly: its complaints become our errors.
Handle OpenDecoder(const Mpg123Functions& mpg) {
  int error = MPG123_OK;
  Handle handle(mpg.mpg123_new(nullptr, &error), HandleDeleter{&mpg});
  if (!handle) throw Error(std::string("the MP3 decoder cannot start (") + mpg.mpg123_plain_strerror(error) + ")");
  mpg.mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg.mpg123_format_none(handle.get());
  const long* rates = nullptr;
  size_t count = 0;
  mpg.mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i)
    mpg.mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg.mpg123_open_feed(handle.get()) != MPG123_OK)
    throw Error(std::string("the MP3 decoder cannot start (") + mpg.mpg123_strerror(handle.get()) + ")");
  return handle;
}

// Mono samples from the decoder's output, up to the length limit.
class MonoSink {
 public:
  // A new output format: only the first counts; a file that changes its
  // rate midway is not one soundtrack.
  void Format(long rate, int channels) {
    if (rate_ != 0 && (rate != rate_ || channels != channels_))
      throw Error("the MP3 data changes its sample rate or channels midway");
    if (rate <= 0 || (channels != 1 && channels != 2)) throw Error("the MP3 data has an unusable format");
    rate_ = rate;
    channels_ = channels;
    limit_ = static_cast<size_t>(kMaxDecodedSeconds * static_cast<double>(rate));
  }
  // False once the limit is reached.
  bool Add(const int16_t* samples, size_t count) {
    if (channels_ == 0) throw Error("not MP3 data (samples before their format)");
    const size_t frames = count / static_cast<size_t>(channels_);
    const size_t take = std::min(frames, limit_ - std::min(limit_, out_.size()));
    for (size_t i = 0; i < take; ++i) {
      const int16_t* frame = samples + i * static_cast<size_t>(channels_);
      const float sum = channels_ == 2 ? static_cast<float>(frame[0]) + static_cast<float>(frame[1])
                                       : 2.0f * static_cast<float>(frame[0]);
      out_.push_back(sum / 65536.0f);
    }
    if (take == frames) return true;
    DebugOutput("Soundtrack analysis: the sound is cut after " + std::to_string(static_cast<int>(kMaxDecodedSeconds)) +
                " s");
    return false;
  }
  bool Empty() const { return out_.empty(); }
  DecodedSound Take() {
    if (rate_ == 0 || out_.empty()) throw Error("not MP3 data (nothing decodes)");
    DecodedSound sound;
    sound.SampleRate = static_cast<int>(rate_);
    sound.Samples = std::move(out_);
    return sound;
  }

 private:
  long rate_ = 0;
  int channels_ = 0;
  size_t limit_ = 0;
  std::vector<float> out_;
};

// Reads everything decoded from the bytes fed; false when the sink is full.
bool Drain(const Mpg123Functions& mpg, mpg123_handle* handle, MonoSink& sink) {
  std::array<int16_t, 16384> buffer;
  for (;;) {
    size_t done = 0;
    const int result = mpg.mpg123_read(handle, buffer.data(), sizeof buffer, &done);
    if (result == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg.mpg123_getformat(handle, &rate, &channels, &encoding);
      sink.Format(rate, channels);
      continue;
    }
    if (done > 0 && !sink.Add(buffer.data(), done / sizeof(int16_t))) return false;
    if (result == MPG123_OK) continue;
    if (result == MPG123_NEED_MORE || result == MPG123_DONE) return true;
    const std::string why = mpg.mpg123_strerror(handle);
    if (sink.Empty()) throw Error("not MP3 data (" + why + ")");
    // Bytes that are not frames after ones that were: the sound ends there.
    DebugOutput("Soundtrack analysis: the MP3 data ends in bytes that do not decode (" + why + ")");
    return false;
  }
}

}  // namespace

DecodedSound DecodeMp3(const uint8_t* data, size_t size) {
  if (size > kMaxMp3Bytes) throw Error("the file is larger than " + std::to_string(kMaxMp3Bytes >> 20) + " MiB");
  const Mpg123Functions& mpg = Library();
  Handle handle = OpenDecoder(mpg);
  MonoSink sink;
  // Fed in pieces, so the decoder's own copy of the input stays small.
  constexpr size_t kPiece = 64 * 1024;
  for (size_t at = 0; at < size; at += kPiece) {
    if (mpg.mpg123_feed(handle.get(), data + at, std::min(kPiece, size - at)) != MPG123_OK)
      throw Error(std::string("the MP3 decoder fails (") + mpg.mpg123_strerror(handle.get()) + ")");
    if (!Drain(mpg, handle.get(), sink)) break;
  }
  return sink.Take();
}

}  // namespace moxa::platform
