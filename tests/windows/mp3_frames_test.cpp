// Where an MP3 stream starts and what its first frame says,
// on frames put together byte by byte: the soundtrack's own format, the other
// MPEG versions, every reserved field, cut-off data and ID3v2 tags.
#include "platform/mp3_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace moxa::platform {
namespace {

using Bytes = std::vector<uint8_t>;

// These are the raw two-bit codes of the header's version, layer and mode fields, not the numbers
// in their names: version 3 means MPEG-1, 0 means MPEG-2.5, and layer code 1 means layer III.
constexpr int kMpeg1 = 3, kMpeg2 = 2, kMpeg25 = 0, kReservedVersion = 1;
constexpr int kLayer3 = 1, kLayer2 = 2;
constexpr int kStereo = 0, kJointStereo = 1, kMono = 3;

// The header fields the cases vary. The defaults give a frame of the soundtrack, so each case
// changes just the fields it is about.
struct Header {
  int Version = kMpeg1;
  int Layer = kLayer3;
  int BitRateIndex = 10;  // 160 kbit/s in MPEG-1, the soundtrack's
  int RateIndex = 0;      // 44100 Hz in MPEG-1
  bool Padding = false;
  int Mode = kJointStereo;
};

// Packs the fields into the four header bytes; the defaults give FF FB A0 40. Nothing is masked,
// so a value wider than its field would spill into its neighbour: versions, layers, rate indexes
// and modes must stay within 0 to 3, bit rate indexes within 0 to 15.
Bytes HeaderBytes(const Header& h) {
  return {0xFF, static_cast<uint8_t>(0xE0 | h.Version << 3 | h.Layer << 1 | 1),  // 1: no CRC
          static_cast<uint8_t>(h.BitRateIndex << 4 | h.RateIndex << 2 | (h.Padding ? 2 : 0)),
          static_cast<uint8_t>(h.Mode << 6)};
}

// A frame of `bytes` bytes (header included), its body a filler that holds
// no sync word.
Bytes Frame(const Header& h, size_t bytes) {
  Bytes frame = HeaderBytes(h);
  // Resizing keeps the four header bytes and fills only what follows, so `bytes` must be at least
  // 4. It need not match the length the header implies: shorter frames serve as false syncs.
  frame.resize(bytes, 0x55);
  return frame;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// An ID3v2.4 tag whose body is `body` (its size written as four 7-bit bytes).
Bytes Id3Tag(const Bytes& body, bool footer = false) {
  // The size counts the body alone, without the 10-byte header or the footer. A body of 300 bytes
  // is written as 0, 0, 2, 44 (2 x 128 + 44), and the first frame after that tag is at 310.
  const size_t n = body.size();
  Bytes tag = {'I', 'D', '3', 4, 0, static_cast<uint8_t>(footer ? 0x10 : 0),
               static_cast<uint8_t>(n >> 21 & 0x7F), static_cast<uint8_t>(n >> 14 & 0x7F),
               static_cast<uint8_t>(n >> 7 & 0x7F), static_cast<uint8_t>(n & 0x7F)};
  // The footer is the header again with its letters reversed. It adds 10 bytes that the size field
  // leaves out, so a 20-byte body with a footer takes 40 bytes in all.
  const Bytes end = {'3', 'D', 'I', 4, 0, 0x10, tag[6], tag[7], tag[8], tag[9]};
  tag.insert(tag.end(), body.begin(), body.end());
  if (footer) tag.insert(tag.end(), end.begin(), end.end());
  return tag;
}

// A const object without an initializer compiles only while every field of Header has a default
// value.
const Header kShow;                     // MPEG-1, 160 kbit/s, 44100 Hz, joint stereo
constexpr size_t kShowFrameBytes = 522;  // 144 x 160000 / 44100, rounded down

// An empty Expected means that no stream may be found in Data.
struct Case {
  std::string Name;
  Bytes Data;
  std::optional<Mp3Stream> Expected;
};

std::vector<Case> Cases() {
  Header padded = kShow;
  // The padding byte moves the next header to 523, but the expected FrameBytes stays 522: it is
  // the length without padding.
  padded.Padding = true;
  Header mono128 = kShow;
  // 144 x 128000 / 44100 rounds down to the 417 bytes used below.
  mono128.BitRateIndex = 9;
  mono128.Mode = kMono;
  Header mpeg2 = kShow;
  // A layer III frame of MPEG-2 or 2.5 holds 576 samples, half of MPEG-1's, so the factor is 72
  // instead of 144: 72 x 64000 / 22050 gives 208 bytes, and at 8000 Hz it gives 576.
  mpeg2.Version = kMpeg2;
  mpeg2.BitRateIndex = 8;  // 64 kbit/s in MPEG-2
  Header mpeg25 = mpeg2;
  mpeg25.Version = kMpeg25;
  mpeg25.RateIndex = 2;  // 8000 Hz in MPEG-2.5
  Header stereo320 = kShow;
  stereo320.BitRateIndex = 14;
  stereo320.RateIndex = 1;  // 48000 Hz
  stereo320.Mode = kStereo;
  Header freeFormat = kShow, badBitRate = kShow, badRate = kShow, badVersion = kShow, layer2 = kShow;
  // With bit rate index 0 the header does not tell the frame's length, so the next header cannot
  // be located from it.
  freeFormat.BitRateIndex = 0;
  badBitRate.BitRateIndex = 15;
  badRate.RateIndex = 3;
  badVersion.Version = kReservedVersion;
  layer2.Layer = kLayer2;
  const Bytes show = Frame(kShow, kShowFrameBytes);
  const Mp3Stream showAt0{0, 44100, 2, 160000, 522};
  auto showAt = [&](size_t at) { return Mp3Stream{at, 44100, 2, 160000, 522}; };
  Bytes overlongTag = Join({Id3Tag(Bytes(20, 0)), show, show});
  // Two good frames still follow the real 20-byte body, but the declared size covers them, so
  // nothing may be found.
  overlongTag[6] = 0x7F;  // a body of about 266 MB
  Bytes badSync = show;
  badSync[1] = 0x7B;  // the sync word's last three bits clear

  // A header counts when another follows at the distance it implies, or when the data ends before
  // that one is complete. The 30-byte false sync points to 522, which is filler inside the real
  // frame that starts at 30, so the stream starts at 30.
  return {
      {"the soundtrack's frames", Join({show, show, show}), showAt0},
      {"one frame that ends with the data", show, showAt0},
      {"a padded frame is a byte longer", Join({Frame(padded, kShowFrameBytes + 1), show}),
       Mp3Stream{0, 44100, 2, 160000, 522}},
      {"128 kbit/s mono", Join({Frame(mono128, 417), Frame(mono128, 417)}), Mp3Stream{0, 44100, 1, 128000, 417}},
      {"MPEG-2 at 22050 Hz", Join({Frame(mpeg2, 208), Frame(mpeg2, 208)}), Mp3Stream{0, 22050, 2, 64000, 208}},
      {"MPEG-2.5 at 8000 Hz", Join({Frame(mpeg25, 576), Frame(mpeg25, 576)}), Mp3Stream{0, 8000, 2, 64000, 576}},
      {"320 kbit/s at 48000 Hz", Join({Frame(stereo320, 960), Frame(stereo320, 960)}),
       Mp3Stream{0, 48000, 2, 320000, 960}},
      {"a bad sync word", Join({badSync, badSync}), std::nullopt},
      {"free format (bit rate 0)", Join({Frame(freeFormat, 400), Frame(freeFormat, 400)}), std::nullopt},
      {"the reserved bit rate", Join({Frame(badBitRate, 400), Frame(badBitRate, 400)}), std::nullopt},
      {"the reserved sample rate", Join({Frame(badRate, 522), Frame(badRate, 522)}), std::nullopt},
      {"the reserved MPEG version", Join({Frame(badVersion, 522), Frame(badVersion, 522)}), std::nullopt},
      {"layer II", Join({Frame(layer2, 522), Frame(layer2, 522)}), std::nullopt},
      {"a header cut off", Bytes(show.begin(), show.begin() + 3), std::nullopt},
      {"no data", {}, std::nullopt},
      {"a frame cut off is the last one", Bytes(show.begin(), show.begin() + 100), showAt0},
      {"a frame cut off within the next header", Join({show, Bytes(show.begin(), show.begin() + 2)}), showAt0},
      {"a false sync before the stream is passed over",
       Join({Frame(kShow, 30), show, show}), showAt(30)},
      {"junk before the stream", Join({Bytes(7, 0), show, show}), showAt(7)},
      {"an ID3v2 tag before the first frame", Join({Id3Tag(Bytes(300, 0)), show, show}), showAt(310)},
      {"a header inside the tag is not a frame", Join({Id3Tag(Join({show, show})), show, show}),
       showAt(10 + 2 * kShowFrameBytes)},
      {"a tag with a footer", Join({Id3Tag(Bytes(20, 0), true), show, show}), showAt(40)},
      {"a tag longer than the data", overlongTag, std::nullopt},
  };
}

TEST(Mp3FramesTest, FindsTheFirstFrameFollowedByAnotherOrTheEnd) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const std::optional<Mp3Stream> found = FindMp3Stream(c.Data.data(), c.Data.size());
    // Stops the test on a mismatch, so that c.Expected holds a value wherever it is dereferenced
    // below.
    ASSERT_EQ(found.has_value(), c.Expected.has_value());
    if (!found) continue;
    EXPECT_EQ(found->FirstFrame, c.Expected->FirstFrame);
    EXPECT_EQ(found->SampleRate, c.Expected->SampleRate);
    EXPECT_EQ(found->Channels, c.Expected->Channels);
    EXPECT_EQ(found->BitRate, c.Expected->BitRate);
    EXPECT_EQ(found->FrameBytes, c.Expected->FrameBytes);
  }
}

// Pins down the null pointer itself; an empty vector's data() in the table above may or may not be
// null.
TEST(Mp3FramesTest, NoDataAtAllIsNoStream) { EXPECT_FALSE(FindMp3Stream(nullptr, 0)); }

// A Xing frame: silence whose side information (32 bytes in MPEG-1 stereo)
// is followed by the tag.
Bytes XingFrame() {
  Bytes frame = Frame(kShow, kShowFrameBytes);
  const char tag[] = "Xing";
  // Copies four letters without the string's closing zero, to offset 36: 4 header bytes, then the
  // side information.
  std::copy(tag, tag + 4, frame.begin() + 4 + 32);
  return frame;
}

TEST(Mp3FramesTest, FindsTheRunsOfFramesAndTheDamageBetweenThem) {
  const Bytes show = Frame(kShow, kShowFrameBytes);
  Header mono = kShow;
  // The mode does not enter into the frame length, so these mono frames are as long as the stereo
  // ones and line up with them. Only the header's mode tells them apart.
  mono.Mode = kMono;
  Header mpeg2 = kShow;
  mpeg2.Version = kMpeg2;
  mpeg2.BitRateIndex = 8;
  struct Run {
    // Begin and End are byte offsets, End being one past the run. FramesBefore counts the frames
    // of the earlier runs, so damage adds nothing to it.
    size_t Begin, End, FramesBefore;
  };
  struct RunsCase {
    std::string Name;
    Bytes Data;
    std::vector<Run> Runs;
    // Only bytes between two runs count: the 300 zeros between frames do, while the 128-byte tag
    // after the last frame does not.
    size_t Skipped;
    bool MostlyFrames;
  };
  const size_t f = kShowFrameBytes;
  // In the lone header case the 40-byte stub at 1144 points to 1666, which is filler inside a real
  // frame. The run therefore resumes at 1184, and 100 zeros plus the 40 bytes make 140 skipped.
  const std::vector<RunsCase> cases = {
      {"whole frames, the last cut", Join({show, show, Bytes(show.begin(), show.begin() + 100)}), {{0, 2 * f + 100, 0}},
       0, true},
      {"zeros between frames", Join({show, show, Bytes(300, 0), show}),
       {{0, 2 * f, 0}, {2 * f + 300, 3 * f + 300, 2}}, 300, true},
      {"a tag after the frames", Join({show, show, Bytes{'T', 'A', 'G'}, Bytes(125, 0)}), {{0, 2 * f, 0}}, 0, true},
      // Only a header followed by another starts a run again.
      {"a lone header in the damage", Join({show, show, Bytes(100, 0), Frame(kShow, 40), show, show}),
       {{0, 2 * f, 0}, {2 * f + 140, 4 * f + 140, 2}}, 140, true},
      {"mono frames in a stereo stream are damage", Join({show, show, Frame(mono, f), Frame(mono, f), show, show}),
       {{0, 2 * f, 0}, {4 * f, 6 * f, 2}}, 2 * f, true},
      {"frames of another rate are damage", Join({show, show, Frame(mpeg2, 208), Frame(mpeg2, 208), show, show}),
       {{0, 2 * f, 0}, {2 * f + 416, 4 * f + 416, 2}}, 416, true},
      {"the encoder's notes are neither sound nor damage", Join({XingFrame(), show, show}), {{f, 3 * f, 0}}, 0, true},
      {"two frames in a long stretch of something else", Join({show, show, Bytes(20000, 0x11)}), {{0, 2 * f, 0}}, 0,
       false},
  };
  for (const RunsCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::optional<Mp3Stream> stream = FindMp3Stream(c.Data.data(), c.Data.size());
    ASSERT_TRUE(stream);
    const Mp3FrameRuns runs = FindMp3FrameRuns(c.Data.data(), c.Data.size(), *stream);
    // Must stop the test on a mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(runs.Runs.size(), c.Runs.size());
    size_t frames = 0;
    for (size_t i = 0; i < c.Runs.size(); ++i) {
      EXPECT_EQ(runs.Runs[i].Begin, c.Runs[i].Begin) << i;
      EXPECT_EQ(runs.Runs[i].End, c.Runs[i].End) << i;
      EXPECT_EQ(runs.Runs[i].FramesBefore, c.Runs[i].FramesBefore) << i;
      // Rounds up, so a cut last frame counts as a whole one: 1144 bytes give (1144 + 521) / 522 =
      // 3 frames. The value is replaced on each pass, not summed, because FramesBefore already
      // holds the earlier runs.
      frames = c.Runs[i].FramesBefore + (c.Runs[i].End - c.Runs[i].Begin + f - 1) / f;
    }
    EXPECT_EQ(runs.SkippedBytes, c.Skipped);
    // An MPEG-1 layer III frame holds 1152 samples per channel, so three frames make 3456.
    EXPECT_EQ(runs.SampleFrames(*stream), frames * 1152);
    // In the last case the frames are 1044 of 21044 bytes, about 5 percent, which must not pass as
    // mostly frames.
    EXPECT_EQ(runs.MostlyFrames(c.Data.size(), *stream), c.MostlyFrames);
  }
}

}  // namespace
}  // namespace moxa::platform
