#include "tools/mp3_encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace moxa::tools {

namespace {

// Delay of the standard MPEG-1 Layer III decoder (its synthesis filter bank).
constexpr size_t kDecoderDelay = 529;

struct LameCloser {
  void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
using Lame = std::unique_ptr<lame_global_flags, LameCloser>;

Lame OpenEncoder(const Stereo& sound, int kilobits_per_second, const Mp3Storage& storage) {
  Lame lame(lame_init());
  if (!lame) throw std::runtime_error("mp3: cannot start the encoder");
  lame_set_in_samplerate(lame.get(), sound.rate);
  lame_set_out_samplerate(lame.get(), sound.rate);
  lame_set_num_channels(lame.get(), storage.mono ? 1 : 2);
  lame_set_mode(lame.get(), storage.mono ? MONO : JOINT_STEREO);
  lame_set_brate(lame.get(), kilobits_per_second);
  lame_set_VBR(lame.get(), storage.variable_bit_rate ? vbr_default : vbr_off);
  lame_set_bWriteVbrTag(lame.get(), 0);
  lame_set_quality(lame.get(), 5);
  if (lame_init_params(lame.get()) < 0) throw std::runtime_error("mp3: the encoder refuses the settings");
  return lame;
}

std::vector<uint8_t> Encode(const Stereo& sound, int kilobits_per_second, const Mp3Storage& storage) {
  if (sound.left.size() != sound.right.size()) throw std::runtime_error("mp3: channels differ in length");
  Lame lame = OpenEncoder(sound, kilobits_per_second, storage);
  std::vector<uint8_t> out;
  constexpr size_t kChunk = 8192;
  // The encoder's documented worst case for a chunk: 1.25 x samples + 7200 bytes.
  std::vector<unsigned char> buffer(kChunk * 5 / 4 + 7200);
  const size_t skip = static_cast<size_t>(std::max(0, lame_get_encoder_delay(lame.get()))) + kDecoderDelay;
  for (size_t at = std::min(skip, sound.Frames()); at < sound.Frames(); at += kChunk) {
    const size_t count = std::min(kChunk, sound.Frames() - at);
    const int written = lame_encode_buffer_ieee_float(lame.get(), &sound.left[at], &sound.right[at],
                                                      static_cast<int>(count), buffer.data(),
                                                      static_cast<int>(buffer.size()));
    if (written < 0) throw std::runtime_error("mp3: encoding failed");
    out.insert(out.end(), buffer.begin(), buffer.begin() + written);
  }
  const int written = lame_encode_flush(lame.get(), buffer.data(), static_cast<int>(buffer.size()));
  if (written < 0) throw std::runtime_error("mp3: encoding failed");
  out.insert(out.end(), buffer.begin(), buffer.begin() + written);
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeMp3(const Stereo& sound, int kilobits_per_second) {
  return Encode(sound, kilobits_per_second, Mp3Storage{});
}

std::vector<uint8_t> EncodeMp3(const Stereo& sound, const Mp3Storage& storage) {
  if (!storage.mono) return Encode(sound, kMp3KilobitsPerSecond, storage);
  Stereo mono = sound;
  for (size_t n = 0; n < mono.left.size() && n < mono.right.size(); ++n) mono.left[n] = 0.5f * (sound.left[n] + sound.right[n]);
  mono.right = mono.left;  // a mono encoder reads the left channel only
  return Encode(mono, kMp3KilobitsPerSecond / 2, storage);
}

}  // namespace moxa::tools
