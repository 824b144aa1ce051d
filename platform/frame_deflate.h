#pragma once
// A zlib (deflate) encoder made for filtered picture rows, trading a little
// size for speed: it looks for repeats only one byte and one pixel back (flat
// areas and smooth gradients become runs after the Up filter; anything further
// back is rare in rendered frames and costs a hash search to find), then codes
// the whole input as one block with Huffman codes built for it. Input that
// would not shrink is stored instead, so the stream is never much larger than
// the input.
//
// The output is a standard zlib stream (RFC 1950 wrapping RFC 1951) that any
// inflater reads back to exactly the input. The bytes depend only on the input
// and `pixelBytes`, so equal inputs give equal streams.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace moxa::platform {

// Replaces `out` with the zlib stream of data[0 .. size). `pixelBytes` (1 to
// 8) is the distance of the second repeat searched for: 3 for RGB rows.
void ZlibCompressFrame(const uint8_t* data, size_t size, int pixelBytes, std::vector<uint8_t>& out);

}  // namespace moxa::platform
