/*
 * Gather presents separate byte ranges as one stream, and ConvertChunks tops up a single input
 * buffer from it. Each round hands the buffer to the converter, passes the sound on, and moves the
 * unused tail to the front before more is taken. A failed conversion or an unwilling sink is a
 * normal end and returns true.
 */
#include "platform/windows/mp3_chunks.h"

#include <algorithm>
#include <vector>

namespace moxa::platform::windows {

namespace {

// The ranges' bytes in order, taken a piece at a time.
class Gather {
 public:
  Gather(const uint8_t* data, const std::vector<ByteRange>& ranges) : data_(data), ranges_(ranges) { Skip(); }
  bool Done() const { return index_ >= ranges_.size(); }
  // Copies up to `size` bytes to `to`; the count.
  size_t Take(uint8_t* to, size_t size) {
    size_t taken = 0;
    while (taken < size && !Done()) {
      const size_t count = std::min(size - taken, ranges_[index_].End - at_);
      std::copy_n(data_ + at_, count, to + taken);
      taken += count;
      at_ += count;
      Skip();
    }
    return taken;
  }
  size_t Offset() const { return Done() ? 0 : at_; }

 private:
  // Keeps at_ on an unread byte unless Done; the loop also passes over empty ranges.
  void Skip() {
    while (!Done() && at_ >= ranges_[index_].End) {
      if (++index_ < ranges_.size()) at_ = ranges_[index_].Begin;
    }
  }
  const uint8_t* data_;
  const std::vector<ByteRange>& ranges_;
  size_t index_ = 0;
  size_t at_ = ranges_.empty() ? 0 : ranges_[0].Begin;
};

}  // namespace

bool ConvertChunks(const uint8_t* data, const std::vector<ByteRange>& ranges, size_t chunkBytes,
                   const ChunkConverter& convert, const uint8_t* output, const PcmSink& sink,
                   const std::atomic<bool>& cancel, std::string* why) {
  std::vector<uint8_t> input(chunkBytes);
  Gather bytes(data, ranges);
  size_t held = 0;
  while (!cancel && (!bytes.Done() || held > 0)) {
    const size_t from = held > 0 ? 0 : bytes.Offset();  // where the chunk starts, for the error
    const size_t take = bytes.Take(input.data() + held, chunkBytes - held);
    // Asked after Take, so a chunk that exactly exhausts the data is already marked last.
    const bool last = bytes.Done();
    size_t used = 0, produced = 0;
    if (!convert(input.data(), held + take, last, &used, &produced)) return true;
    if (produced > 0 && !sink(output, produced)) return true;
    // At the end a cut frame may stay unused: the sound ends before it.
    if (last && used == 0) return true;
    if (used == 0 && produced == 0) {
      *why = "the MP3 codec takes none of " + std::to_string(held + take) + " bytes from " + std::to_string(from) +
             " on and makes no sound of them";
      return false;
    }
    // With 32768 bytes held and 32500 used, 268 move to the front and the next Take has room for
    // 32500. The converter must not report more used than it was given, or this would wrap.
    held = held + take - used;
    std::copy(input.begin() + static_cast<std::ptrdiff_t>(used),
              input.begin() + static_cast<std::ptrdiff_t>(used + held), input.begin());
    // A tail left after the last chunk goes round again with nothing added.
    if (last && held == 0) return true;
  }
  return true;
}

}  // namespace moxa::platform::windows
