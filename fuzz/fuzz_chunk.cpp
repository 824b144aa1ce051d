// libFuzzer harness: the chunk stream reader through a write/read round trip.
// Whatever a stream holds, reading it either fails with the stream's error or
// gives a primitive that, written and read back, is the same primitive.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "gr/primitive.h"
#include "platform/error.h"

namespace {

bool Same(const moxa::gr::TgrPrimitive& a, const moxa::gr::TgrPrimitive& b) {
  return a.VertexFormat == b.VertexFormat && a.Stride == b.Stride && a.VertexCount == b.VertexCount &&
         a.IndexCount == b.IndexCount && a.TimeValue == b.TimeValue && a.Vertices.size() == b.Vertices.size() &&
         a.Indices.size() == b.Indices.size() &&
         (a.Vertices.empty() || std::memcmp(a.Vertices.data(), b.Vertices.data(), a.Vertices.size() * sizeof(float)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool withChunk = (data[0] & 1) != 0;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  moxa::gr::TgrPrimitive first;
  try {
    first.ReadFromStream(in, withChunk);
  } catch (const moxa::platform::Error&) {
    return 0;  // a stream that ends early or holds a refused count
  }
  first.ComputeNormals();
  std::stringstream stored;
  first.WriteToStream(stored, withChunk);
  moxa::gr::TgrPrimitive second;
  second.ReadFromStream(stored, withChunk);  // must not throw: it was just written
  if (!Same(first, second)) __builtin_trap();
  return 0;
}
