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

Lame OpenEncoder(const Stereo& sound, const Mp3Settings& settings) {
  Lame lame(lame_init());
  if (!lame) throw std::runtime_error("mp3: cannot start the encoder");
  lame_set_in_samplerate(lame.get(), sound.rate);
  lame_set_out_samplerate(lame.get(), settings.SampleRate > 0 ? settings.SampleRate : sound.rate);
  lame_set_num_channels(lame.get(), 2);
  lame_set_mode(lame.get(), settings.Mono ? MONO : JOINT_STEREO);
  if (settings.Vbr) {
    lame_set_VBR(lame.get(), vbr_mtrh);
    lame_set_VBR_q(lame.get(), 4);
    lame_set_bWriteVbrTag(lame.get(), 1);
  } else {
    lame_set_brate(lame.get(), settings.KilobitsPerSecond);
    lame_set_VBR(lame.get(), vbr_off);
    lame_set_bWriteVbrTag(lame.get(), 0);
  }
  lame_set_quality(lame.get(), 5);
  if (lame_init_params(lame.get()) < 0) throw std::runtime_error("mp3: the encoder refuses the settings");
  return lame;
}

}  // namespace

std::vector<uint8_t> EncodeMp3(const Stereo& sound, int kilobits_per_second) {
  Mp3Settings settings;
  settings.KilobitsPerSecond = kilobits_per_second;
  return EncodeMp3(sound, settings);
}

std::vector<uint8_t> EncodeMp3(const Stereo& sound, const Mp3Settings& settings) {
  if (sound.left.size() != sound.right.size()) throw std::runtime_error("mp3: channels differ in length");
  Lame lame = OpenEncoder(sound, settings);
  std::vector<uint8_t> out;
  constexpr size_t kChunk = 8192;
  // The encoder's documented worst case for a chunk: 1.25 x samples + 7200 bytes.
  std::vector<unsigned char> buffer(kChunk * 5 / 4 + 7200);
  // The delay is counted at the file's rate; the sound is skipped at its own.
  // A file with the Xing tag says its delay there, and decoders that read it
  // skip the delay themselves.
  const double toInput = static_cast<double>(sound.rate) / lame_get_out_samplerate(lame.get());
  const size_t skip =
      settings.Vbr ? 0
                   : static_cast<size_t>(
                         (static_cast<double>(std::max(0, lame_get_encoder_delay(lame.get()))) + kDecoderDelay) *
                             toInput +
                         0.5);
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
  // The first frame was left for the Xing tag, known only now (frame count,
  // bytes, the seek table).
  if (settings.Vbr) {
    const size_t tag = lame_get_lametag_frame(lame.get(), buffer.data(), buffer.size());
    if (tag > 0 && tag <= out.size() && tag <= buffer.size()) std::copy_n(buffer.begin(), tag, out.begin());
  }
  return out;
}

}  // namespace moxa::tools
