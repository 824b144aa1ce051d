// The soundtrack decoded for its analysis on the Linux desktop: libmpg123,
// the decoder SDL2_mixer plays MP3 through, opened at run time like the mixer
// itself (platform/linux/run_time_library.h). It is fed the file's bytes and
// needs no audio device, so it runs beside the playing show, on any thread.
#define MPG123_ENUM_API  // the plain names the library has always exported
#include <mpg123.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/error.h"
#include "platform/linux/run_time_library.h"
#include "platform/mono_mix.h"
#include "platform/mp3_frames.h"
#include "platform/sound_decoder.h"

#define MOXA_MPG123_FUNCTIONS(X)                                                                       \
  X(mpg123_init) X(mpg123_new) X(mpg123_delete) X(mpg123_param) X(mpg123_format_none) X(mpg123_format) \
  X(mpg123_open_feed) X(mpg123_feed) X(mpg123_getformat) X(mpg123_plain_strerror)     \
  X(mpg123_strerror) X(mpg123_rates) X(mpg123_decode_frame) X(mpg123_framepos)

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
  if (mpg == nullptr) throw Error("no MP3 decoder (libmpg123, Debian package libmpg123-0): " + table.Error());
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
// rate (no resampling), quietly: its complaints become our errors. Damage is
// skipped however long it is: the decoder looks for the next frame up to the
// data's end (by default it gives up after 1 KiB), and what it skipped is
// counted between the frames (FrameTrack).
Handle OpenDecoder(const Mpg123Functions& mpg) {
  int error = MPG123_OK;
  Handle handle(mpg.mpg123_new(nullptr, &error), HandleDeleter{&mpg});
  if (!handle) throw Error(std::string("the MP3 decoder cannot start (") + mpg.mpg123_plain_strerror(error) + ")");
  mpg.mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg.mpg123_param(handle.get(), MPG123_RESYNC_LIMIT, -1, 0.0);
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

// Where the decoded frames lie in the data: bytes between two of them are
// damage the decoder read past.
class FrameTrack {
 public:
  FrameTrack(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // A frame decoded from data[at...], `seconds` into the sound.
  void Frame(size_t at, double seconds) {
    if (frames_ == 0) first_ = at;
    if (end_ != 0 && at > end_) {
      if (places_++ == 0) firstSkip_ = seconds;
      skipped_ += at - end_;
    }
    // A header this cannot read (layer I or II, free format): its frame's
    // length is unknown; it is taken to reach the next frame if that is no
    // farther than a frame can be long.
    constexpr size_t kLongestFrame = 4096;
    if (unknownFrom_ != 0 && at > unknownFrom_ && at - unknownFrom_ <= kLongestFrame) frameBytes_ += at - unknownFrom_;
    ++frames_;
    const std::optional<Mp3FrameHeader> header =
        at < size_ && size_ - at >= 4 ? ParseMp3FrameHeader(data_ + at) : std::nullopt;
    end_ = header ? at + static_cast<size_t>(header->Bytes) : 0;
    unknownFrom_ = header ? 0 : at;
    frameBytes_ += header ? static_cast<size_t>(header->Bytes) : 0;
  }

  // Data whose frames are under half of the bytes from the first frame on
  // is something else (a WAV file, say) in which a few byte patterns read
  // as frames.
  bool MostlyFrames() const { return frames_ > 0 && frameBytes_ >= (size_ - first_) / 2; }
  long Frames() const { return frames_; }

  // A frame of another format than the sound's, dropped: damage read as a
  // frame (it is in the gap to the next frame), unless there are many.
  void Stray() { ++strays_; }
  bool ManyStrays() const { return strays_ > frames_ / 4; }

  void Report(DecodedSound& sound) const {
    sound.SkippedBytes = skipped_;
    sound.SkippedPlaces = places_;
    sound.FirstSkipSeconds = firstSkip_;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t first_ = 0;
  size_t end_ = 0;          // the last frame's end, 0 when unknown
  size_t unknownFrom_ = 0;  // the last frame's start when its end is unknown
  size_t frameBytes_ = 0;
  long frames_ = 0;
  long strays_ = 0;
  size_t skipped_ = 0;
  int places_ = 0;
  double firstSkip_ = 0.0;
};

enum class Step { More, Full, Failed };

// Decodes the frames of what was fed so far into `mix`.
Step DecodeFed(const Mpg123Functions& mpg, mpg123_handle* handle, MonoMix& mix, FrameTrack& frames,
               std::string* why) {
  for (;;) {
    off_t number = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int result = mpg.mpg123_decode_frame(handle, &number, &audio, &bytes);
    if (result == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg.mpg123_getformat(handle, &rate, &channels, &encoding);
      mix.Format(static_cast<int>(rate), channels);
      continue;
    }
    if (result == MPG123_NEED_MORE || result == MPG123_DONE) return Step::More;
    if (result != MPG123_OK) {
      *why = mpg.mpg123_strerror(handle);
      return Step::Failed;
    }
    if (bytes == 0) continue;
    if (!mix.Fits()) {
      frames.Stray();
      continue;
    }
    frames.Frame(static_cast<size_t>(std::max<off_t>(0, mpg.mpg123_framepos(handle))), mix.Seconds());
    if (!mix.Add(audio, bytes)) return Step::Full;
  }
}

}  // namespace

DecodedSound DecodeMp3(const uint8_t* data, size_t size) {
  if (size > kMaxMp3Bytes) throw Error("the file is larger than " + std::to_string(kMaxMp3Bytes >> 20) + " MiB");
  const Mpg123Functions& mpg = Library();
  Handle handle = OpenDecoder(mpg);
  MonoMix mix;
  if (const std::optional<Mp3Stream> stream = FindMp3Stream(data, size))
    mix.Reserve(FindMp3FrameRuns(data, size, *stream).SampleFrames(*stream));
  FrameTrack frames(data, size);
  Step step = Step::More;
  std::string why;
  // Fed in pieces, so the decoder's own copy of the input stays small.
  constexpr size_t kPiece = 64 * 1024;
  for (size_t at = 0; at < size && step == Step::More; at += kPiece) {
    if (mpg.mpg123_feed(handle.get(), data + at, std::min(kPiece, size - at)) != MPG123_OK)
      throw Error(std::string("the MP3 decoder fails (") + mpg.mpg123_strerror(handle.get()) + ")");
    step = DecodeFed(mpg, handle.get(), mix, frames, &why);
  }
  if (step == Step::Full)
    DebugOutput("Soundtrack analysis: the sound is cut after " + std::to_string(static_cast<int>(kMaxDecodedSeconds)) +
                " s");
  else if (frames.Frames() == 0)
    throw Error("not MP3 data (" + (why.empty() ? std::string("nothing decodes") : why) + ")");
  else if (!frames.MostlyFrames())
    throw Error("not MP3 data (a few frames among bytes that are not)");
  else if (frames.ManyStrays())
    throw Error("the MP3 data changes its sample rate or channels midway");
  else if (step == Step::Failed)
    DebugOutput("Soundtrack analysis: the MP3 data ends in bytes that do not decode (" + why + ")");
  DecodedSound sound = mix.Take();
  frames.Report(sound);
  return sound;
}

}  // namespace moxa::platform
