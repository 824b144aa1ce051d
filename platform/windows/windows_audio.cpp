// The soundtrack on Windows: the MP3 file decoded by the system's codec
// through ACM (on a thread of its own, well ahead of playback) at its own
// rate and channels and converted to 44.1 kHz 16-bit stereo, played through waveOut by a feeding thread that keeps a few
// short blocks queued. The heard position is waveOutGetPosition's, which
// counts what the device has played. Without a device (waveOutOpen fails) or
// a codec, the show runs silent with a debug line. Never XAudio2: it crashes
// under Wine without a device.
#include "platform/windows/win32.h"

#include <mmreg.h>
#include <mmsystem.h>
#include <msacm.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/debug.h"
#include "platform/mp3_frames.h"
#include "platform/sound_decoder.h"
#include "platform/whole_file.h"
#include "platform/windows/mp3_decoder.h"
#include "platform/windows/pcm_convert.h"

namespace moxa::platform {
namespace {

constexpr int kRate = windows::kPlayRate;
constexpr int kBytesPerFrame = windows::kPlayBytesPerFrame;
constexpr uint32_t kBytesPerSecond = kRate * kBytesPerFrame;
// Larger files are not soundtracks; longer sound is cut.
constexpr size_t kMaxFileBytes = kMaxMp3Bytes;
constexpr size_t kMaxPcmBytes = static_cast<size_t>(kBytesPerSecond * kMaxDecodedSeconds);

WAVEFORMATEX PlayFormat() { return windows::PcmFormat(kRate, 2); }
constexpr int kBlocks = 4;
constexpr DWORD kBlockBytes = kBytesPerSecond / 20;  // 50 ms each

std::vector<uint8_t> ReadFile(const std::string& name) {
  std::vector<uint8_t> bytes;
  if (ReadWholeFile(name, kMaxFileBytes, bytes) != WholeFileStatus::Read) return {};
  return bytes;
}

// The decoded sound, growing while the decoder runs.
class Pcm {
 public:
  // False once the sound is as long as a sound may be.
  bool Append(const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t room = kMaxPcmBytes - std::min(kMaxPcmBytes, bytes_.size());
    bytes_.insert(bytes_.end(), data, data + std::min(size, room));
    return bytes_.size() < kMaxPcmBytes;
  }
  void Reserve(size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_.reserve(std::min(size, kMaxPcmBytes));
  }
  void Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_.resize(bytes_.size() / kBytesPerFrame * kBytesPerFrame);
    finished_ = true;
  }
  // Copies what is decoded from `offset` on, at most `size` bytes; the count.
  size_t Copy(size_t offset, uint8_t* out, size_t size, bool* atEnd) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t available = offset < bytes_.size() ? bytes_.size() - offset : 0;
    const size_t count = std::min(available, size) / kBytesPerFrame * kBytesPerFrame;
    if (count > 0) std::copy_n(bytes_.data() + offset, count, out);
    *atEnd = finished_ && offset + count >= bytes_.size();
    return count;
  }
  // The whole length once decoding finished; none before.
  bool Length(size_t* length) const {
    std::lock_guard<std::mutex> lock(mutex_);
    *length = bytes_.size();
    return finished_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<uint8_t> bytes_;
  bool finished_ = false;
};

// A file being decoded, and what it gave so far.
struct Stream {
  std::vector<uint8_t> mp3;
  Pcm pcm;
  std::unique_ptr<windows::Mp3Decoder> decoder;
  std::thread decoding;
  std::atomic<bool> cancel{false};
  ~Stream() {
    cancel = true;
    if (decoding.joinable()) decoding.join();
  }
};

class WaveOutAudio final : public Audio {
 public:
  ~WaveOutAudio() override { Free(); }

  bool Init() override {
    if (device_ != nullptr) return true;
    event_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    WAVEFORMATEX format = PlayFormat();
    const MMRESULT result = waveOutOpen(&device_, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(event_), 0,
                                        CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) {
      device_ = nullptr;
      CloseHandle(event_);
      event_ = nullptr;
      DebugOutput("No sound: no audio output device (waveOutOpen error " + std::to_string(result) + ")");
      return false;
    }
    waveOutPause(device_);
    for (Block& block : blocks_) {
      block.header = WAVEHDR{};
      block.header.lpData = reinterpret_cast<LPSTR>(block.bytes.data());
      block.header.dwBufferLength = kBlockBytes;
      waveOutPrepareHeader(device_, &block.header, sizeof block.header);
      block.header.dwFlags |= WHDR_DONE;  // free to fill
    }
    stopFeeding_ = false;
    feeder_ = std::thread([this] { Feed(); });
    return true;
  }

  bool Start() override { return device_ != nullptr; }

  uint32_t StreamCreateFile(const std::string& fileName) override {
    if (device_ == nullptr) return 0;
    auto stream = std::make_unique<Stream>();
    stream->mp3 = ReadFile(fileName);
    const std::optional<Mp3Stream> mp3 = FindMp3Stream(stream->mp3.data(), stream->mp3.size());
    if (!mp3) {
      DebugOutput("No sound: " + fileName + " is missing or not an MP3 file");
      return 0;
    }
    stream->decoder = std::make_unique<windows::Mp3Decoder>();
    std::string why;
    if (!stream->decoder->Open(*mp3, &why)) {
      DebugOutput("No sound: " + why);
      return 0;
    }
    Stream* s = stream.get();
    s->decoding = std::thread([s, mp3] {
      // The runs of frames only: the sound goes on after damage.
      const Mp3FrameRuns runs = FindMp3FrameRuns(s->mp3.data(), s->mp3.size(), *mp3);
      // The whole sound at 44.1 kHz stereo, and a frame to spare.
      s->pcm.Reserve((runs.SampleFrames(*mp3) + 1) * kRate / static_cast<size_t>(mp3->SampleRate) * kBytesPerFrame);
      const std::vector<windows::ByteRange> ranges = windows::FrameRanges(runs);
      windows::PcmTo44100Stereo convert(s->decoder->Rate(), s->decoder->Channels());
      std::vector<uint8_t> piece;
      std::string why;
      const auto sink = [s, &convert, &piece](const uint8_t* data, size_t size) {
        piece.clear();
        convert.Convert(data, size, piece);
        return s->pcm.Append(piece.data(), piece.size());
      };
      if (!s->decoder->Run(s->mp3.data(), ranges, sink, s->cancel, &why))
        DebugOutput("Sound ends early: " + why);
      s->pcm.Finish();
      // Decoded: the file's bytes are not needed any more.
      std::vector<uint8_t>().swap(s->mp3);
    });
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t handle = nextHandle_++;
    streams_[handle] = std::move(stream);
    return handle;
  }

  bool Play(uint32_t handle) override { return Begin(handle, 0.0, false); }

  uint32_t ChannelGetPosition(uint32_t handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle == 0 || handle != current_) return 0;
    return ToBytes(SecondsLocked());
  }

  bool Playing(uint32_t handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return handle != 0 && handle == current_ && running_ && !paused_ && !PlayedOutLocked();
  }

  bool Stop() override {
    if (device_ == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    HaltLocked();
    return true;
  }

  bool SetPosition(uint32_t handle, double seconds) override {
    bool paused = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (handle == 0 || handle != current_) return false;
      paused = paused_;
    }
    return Begin(handle, std::max(seconds, 0.0), paused);
  }

  bool Pause(uint32_t handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle == 0 || handle != current_) return false;
    if (!paused_) {
      pausedAt_ = SecondsLocked();
      paused_ = true;
      waveOutPause(device_);
    }
    return true;
  }

  bool Resume(uint32_t handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle == 0 || handle != current_) return false;
    if (paused_) {
      paused_ = false;
      if (running_) waveOutRestart(device_);
    }
    return true;
  }

  bool Free() override {
    if (device_ == nullptr) return false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      HaltLocked();
      stopFeeding_ = true;
    }
    SetEvent(event_);
    if (feeder_.joinable()) feeder_.join();
    waveOutReset(device_);
    for (Block& block : blocks_) waveOutUnprepareHeader(device_, &block.header, sizeof block.header);
    waveOutClose(device_);
    CloseHandle(event_);
    device_ = nullptr;
    event_ = nullptr;
    streams_.clear();
    current_ = 0;
    return true;
  }

 private:
  struct Block {
    WAVEHDR header{};
    std::array<uint8_t, kBlockBytes> bytes{};
  };

  // Playback of `handle` from `seconds`, held when `paused`.
  bool Begin(uint32_t handle, double seconds, bool paused) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streams_.find(handle);
    if (device_ == nullptr || it == streams_.end()) return false;
    waveOutReset(device_);  // returns every queued block, position back to 0
    waveOutPause(device_);
    current_ = handle;
    size_t length = 0;
    const bool known = it->second->pcm.Length(&length);
    size_t offset = static_cast<size_t>(std::floor(seconds * kRate)) * kBytesPerFrame;
    if (known) offset = std::min(offset, length);
    base_ = offset;
    readAt_ = offset;
    pausedAt_ = static_cast<double>(offset) / kBytesPerSecond;
    running_ = true;
    paused_ = paused;
    fedOut_ = false;
    if (!paused_) waveOutRestart(device_);
    SetEvent(event_);
    return true;
  }

  // The feeding thread: refills each block the device has played.
  void Feed() {
    for (;;) {
      WaitForSingleObject(event_, 10);
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopFeeding_) return;
      if (!running_ || fedOut_) continue;
      for (Block& block : blocks_) {
        if ((block.header.dwFlags & WHDR_DONE) == 0) continue;
        if (!Fill(block)) break;
      }
    }
  }

  // False when nothing (more) is decoded yet, or the sound has ended.
  bool Fill(Block& block) {
    bool atEnd = false;
    const size_t count = streams_[current_]->pcm.Copy(readAt_, block.bytes.data(), kBlockBytes, &atEnd);
    if (count == 0) {
      fedOut_ = atEnd;
      return false;
    }
    readAt_ += count;
    block.header.dwBufferLength = static_cast<DWORD>(count);
    block.header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    waveOutWrite(device_, &block.header, sizeof block.header);
    return true;
  }

  // What the device has played since the last reset.
  size_t PlayedLocked() const {
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(device_, &time, sizeof time) != MMSYSERR_NOERROR || time.wType != TIME_BYTES) return 0;
    return std::min<size_t>(time.u.cb, readAt_ - base_);
  }

  double SecondsLocked() const {
    if (!running_) return stoppedAt_;
    if (paused_) return pausedAt_;
    return static_cast<double>(base_ + PlayedLocked()) / kBytesPerSecond;
  }

  bool PlayedOutLocked() const {
    if (!fedOut_) return false;
    for (const Block& block : blocks_)
      if ((block.header.dwFlags & WHDR_DONE) == 0) return false;
    return true;
  }

  void HaltLocked() {
    if (!running_) return;
    stoppedAt_ = SecondsLocked();
    running_ = false;
    waveOutReset(device_);
  }

  // Whole sample frames, saturated at the 32-bit limit of the position.
  static uint32_t ToBytes(double seconds) {
    const double bytes = std::floor(seconds * kRate) * kBytesPerFrame;
    if (!(bytes > 0.0)) return 0;
    if (bytes >= 4294967292.0) return 4294967292u;
    return static_cast<uint32_t>(bytes);
  }

  HWAVEOUT device_ = nullptr;
  HANDLE event_ = nullptr;
  std::array<Block, kBlocks> blocks_;
  std::thread feeder_;
  mutable std::mutex mutex_;
  bool stopFeeding_ = false;
  std::map<uint32_t, std::unique_ptr<Stream>> streams_;
  uint32_t nextHandle_ = 1;
  uint32_t current_ = 0;
  bool running_ = false;
  bool paused_ = false;
  bool fedOut_ = false;
  size_t base_ = 0;    // where the device's position 0 is in the sound
  size_t readAt_ = 0;  // the next byte to queue
  double stoppedAt_ = 0.0;
  double pausedAt_ = 0.0;
};

}  // namespace

// Asking whether the wave mapper plays the show's format loads the system's
// audio drivers, lists their devices and loads the mapper, ahead of Init's
// waveOutOpen (under Wine without a device 60 to 150 ms, most of it waiting;
// the open then takes under a millisecond). The answer is Init's to find.
void PreloadSoundLibrary() {
  WAVEFORMATEX format = PlayFormat();
  waveOutOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY);
}

Audio& SystemAudio() {
  static WaveOutAudio audio;
  return audio;
}

}  // namespace moxa::platform
