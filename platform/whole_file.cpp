/*
 * Reads a stream to its end in pieces. A size the stream reports serves only for early refusal and
 * to reserve memory; the loop counts what really arrives, so a file that grows meanwhile still
 * meets the limit.
 */
#include "platform/whole_file.h"

#include <fstream>
#include <optional>

#include "platform/stream_bytes.h"
#include "platform/utf8_path.h"

namespace moxa::platform {
namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

WholeFileStatus Refuse(WholeFileStatus status, std::vector<uint8_t>& bytes) {
  // Clearing alone would keep the capacity allocated.
  bytes.clear();
  bytes.shrink_to_fit();
  return status;
}

}  // namespace

WholeFileStatus ReadWholeFile(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::ifstream file(PathFromUtf8(path), std::ios::binary);
  if (!file) return WholeFileStatus::CannotOpen;
  if (const std::optional<uint64_t> size = RemainingBytes(file)) {
    if (*size > maxBytes) return WholeFileStatus::TooLarge;
    bytes.reserve(static_cast<std::size_t>(*size));
  }
  while (file) {
    const std::size_t had = bytes.size();
    // One byte past the limit is asked for, to tell a file of exactly the
    // limit from a larger one.
    const std::size_t left = maxBytes - had;
    // Comparing before adding keeps left + 1 from overflowing at the largest limit. With a limit
    // of 10 and 10 held, 1 byte is asked for.
    const std::size_t want = left < kPiece ? left + 1 : kPiece;
    bytes.resize(had + want);
    file.read(reinterpret_cast<char*>(bytes.data() + had), static_cast<std::streamsize>(want));
    bytes.resize(had + static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > maxBytes) return Refuse(WholeFileStatus::TooLarge, bytes);
  }
  if (file.bad() || !file.eof()) return Refuse(WholeFileStatus::CannotRead, bytes);
  return WholeFileStatus::Read;
}

}  // namespace moxa::platform
