#pragma once
// A whole file read into memory, for the readers that take bytes (the
// soundtrack's decoders, the PNG decoder). At most `maxBytes` are kept: a
// file that says it is larger is refused before anything is read, and one
// that cannot say (a pipe) is read in pieces and refused as soon as it passes
// the limit, so no input asks for more memory than the limit and a piece.
// The path is handed to the C++ library as it is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace moxa::platform {

enum class WholeFileStatus { Read, CannotOpen, TooLarge, CannotRead };

// `bytes` holds the file when Read is returned, and is empty otherwise.
WholeFileStatus ReadWholeFile(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& bytes);

}  // namespace moxa::platform
