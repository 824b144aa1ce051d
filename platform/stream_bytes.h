#pragma once
// How many bytes a stream still holds from its read position, for readers that
// must not let a size written in the file ask for more memory than the file
// could fill. Works on any seekable stream buffer (files, string streams) and
// leaves the read position and the stream's state as they were; a stream that
// cannot seek (a pipe) answers nothing, and the reader then grows its buffers
// as the bytes arrive instead.
#include <cstdint>
#include <ios>
#include <istream>
#include <optional>

namespace moxa::platform {

inline std::optional<uint64_t> RemainingBytes(std::istream& stream) {
  std::streambuf* buffer = stream.rdbuf();
  if (buffer == nullptr) return std::nullopt;
  const std::streampos here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
  if (here == std::streampos(-1)) return std::nullopt;
  const std::streampos end = buffer->pubseekoff(0, std::ios::end, std::ios::in);
  buffer->pubseekpos(here, std::ios::in);
  if (end == std::streampos(-1) || end < here) return std::nullopt;
  return static_cast<uint64_t>(end - here);
}

}  // namespace moxa::platform
