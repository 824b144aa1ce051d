#include "platform/frame_deflate.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <libdeflate.h>

#include <algorithm>
#include <cstddef>
#include <array>
#include <cstring>
#include <queue>
#include <stdexcept>

namespace moxa::platform {
namespace {

constexpr size_t kMinRepeat = 4;  // shorter repeats cost about as much as literals
constexpr size_t kMaxMatch = 258;
constexpr int kEndOfBlock = 256;
constexpr int kLitLenSymbols = 286;
constexpr int kDistSymbols = 30;
constexpr int kCodeLengthSymbols = 19;
constexpr int kMaxCodeBits = 15;
constexpr int kMaxCodeLengthBits = 7;
constexpr size_t kStoredMax = 65535;
constexpr size_t kSlack = 8;  // the bit writer stores 8 bytes at a time

// Lengths 3..258 as symbol 257 + index, with extra bits (RFC 1951, 3.2.5).
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint8_t, kCodeLengthSymbols> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// Literals read again from the input when coding, then one repeat (Length 0:
// none). Distances 1 to 4 are the deflate distance codes 0 to 3, no extra bits.
struct Token {
  uint32_t Literals;
  uint16_t Length;
  uint16_t Distance;
};

// Symbol (0..28 above 257), extra bit count and extra value of each length.
struct LengthCode {
  uint16_t Symbol;
  uint8_t ExtraBits;
  uint16_t Extra;
};

const std::array<LengthCode, kMaxMatch + 1>& LengthCodes() {
  static const std::array<LengthCode, kMaxMatch + 1> table = [] {
    std::array<LengthCode, kMaxMatch + 1> t{};
    for (size_t i = 0; i < kLengthBase.size(); ++i) {
      const size_t span = i + 1 < kLengthBase.size() ? kLengthBase[i + 1] - kLengthBase[i] : 1;
      for (size_t len = kLengthBase[i]; len < kLengthBase[i] + span && len <= kMaxMatch; ++len)
        t[len] = {static_cast<uint16_t>(i), kLengthExtra[i], static_cast<uint16_t>(len - kLengthBase[i])};
    }
    t[kMaxMatch] = {28, 0, 0};  // 258 has its own symbol, not 227 + 31
    return t;
  }();
  return table;
}

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// How many bytes from `at` on repeat the bytes `distance` back, up to `limit`.
size_t RepeatLength(const uint8_t* data, size_t at, size_t distance, size_t limit) {
  const uint8_t* p = data + at;
  const uint8_t* q = p - distance;
  size_t n = 0;
  for (; n + 8 <= limit; n += 8) {
    const uint64_t diff = Load64(p + n) ^ Load64(q + n);
    if (diff != 0) return n + static_cast<size_t>(__builtin_ctzll(diff) >> 3);
  }
  while (n < limit && p[n] == q[n]) ++n;
  return n;
}

// Bit j set when data[at + j] equals the byte `distance` before it, j < 32.
uint32_t EqualBack(const uint8_t* data, size_t at, size_t distance) {
#if defined(__SSE2__)
  const auto load = [&](size_t offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + offset));
  };
  const uint32_t low = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(at), load(at - distance))));
  const uint32_t high =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(at + 16), load(at + 16 - distance))));
  return low | (high << 16);
#else
  uint32_t equal = 0;
  for (unsigned j = 0; j < 32; ++j) equal |= static_cast<uint32_t>(data[at + j] == data[at + j - distance]) << j;
  return equal;
#endif
}

// Scans advance by this much when no repeat starts in a window: a repeat
// found at bit j needs bits j to j + 3, so 29 starts are known per 32 bits.
constexpr size_t kScanStep = 29;
constexpr size_t kWindow = 32;

uint32_t RepeatStarts(uint32_t equal) { return equal & (equal >> 1) & (equal >> 2) & (equal >> 3); }

// The length of the run of set bits from bit j; kWindow - j when it reaches
// the window's end (the repeat may go on past it).
size_t RunInWindow(uint32_t equal, unsigned j) {
  const uint32_t differs = ~(equal >> j);
  return differs == 0 ? kWindow : static_cast<size_t>(__builtin_ctz(differs));
}

// Splits the input into tokens and gathers the literal bytes in one place, so
// that counting and coding them runs over contiguous bytes.
class Parser {
 public:
  Parser(const uint8_t* data, size_t size, size_t pixelBytes, std::vector<Token>& tokens, uint8_t* literals)
      : data_(data), size_(size), pixel_(pixelBytes), tokens_(tokens), literals_(literals) {}

  // Greedy: the longer of the two repeats at the first place either starts.
  // Returns the number of literal bytes gathered.
  size_t Run() {
    size_t at = std::min(pixel_, size_);
    while (at + kWindow <= size_) {
      const uint32_t byPixel = EqualBack(data_, at, pixel_);
      const uint32_t byByte = EqualBack(data_, at, 1);
      const uint32_t starts = (RepeatStarts(byPixel) | RepeatStarts(byByte)) & ((1u << kScanStep) - 1);
      if (starts == 0) {
        at += kScanStep;
        continue;
      }
      const unsigned j = static_cast<unsigned>(__builtin_ctz(starts));
      at += j;
      size_t pixelRun = RunInWindow(byPixel, j);
      size_t byteRun = RunInWindow(byByte, j);
      if (j + pixelRun >= kWindow) pixelRun = RepeatLength(data_, at, pixel_, size_ - at);
      if (j + byteRun >= kWindow) byteRun = RepeatLength(data_, at, 1, size_ - at);
      at = Take(at, pixelRun, byteRun);
    }
    while (at + kMinRepeat <= size_)
      at = Take(at, RepeatLength(data_, at, pixel_, size_ - at), RepeatLength(data_, at, 1, size_ - at));
    if (literalsFrom_ < size_ || tokens_.empty()) {
      const uint32_t literals = GatherLiterals(size_);
      tokens_.push_back({literals, 0, 0});
    }
    return gathered_;
  }

 private:
  // Takes the longer repeat at `at` if it is long enough; returns where to look next.
  size_t Take(size_t at, size_t pixelRun, size_t byteRun) {
    const size_t length = std::max(pixelRun, byteRun);
    if (length < kMinRepeat) return at + 1;
    Match(at, length, pixelRun >= byteRun ? pixel_ : 1);
    return at + length;
  }

  // Deflate matches are at most 258 long: a longer repeat is cut into pieces
  // of at least 3, the first after the literals before it.
  void Match(size_t at, size_t length, size_t distance) {
    uint32_t literals = GatherLiterals(at);
    for (size_t left = length; left > 0;) {
      size_t piece = std::min(left, kMaxMatch);
      if (left > kMaxMatch && left - kMaxMatch < 3) piece = left - 3;
      tokens_.push_back({literals, static_cast<uint16_t>(piece), static_cast<uint16_t>(distance)});
      literals = 0;
      left -= piece;
    }
    literalsFrom_ = at + length;
  }

  // Copies data[literalsFrom_ .. end) after the gathered literals, 16 bytes
  // at a time where the input has them (the buffer has 16 bytes to spare).
  uint32_t GatherLiterals(size_t end) {
    const size_t count = end - literalsFrom_;
    if (count == 0) return 0;  // an empty input may have no buffer at all
    const uint8_t* from = data_ + literalsFrom_;
    uint8_t* to = literals_ + gathered_;
    if (literalsFrom_ + ((count + 15) & ~size_t{15}) <= size_) {
      for (size_t i = 0; i < count; i += 16) std::memcpy(to + i, from + i, 16);
    } else {
      std::memcpy(to, from, count);
    }
    gathered_ += count;
    return static_cast<uint32_t>(count);
  }

  const uint8_t* data_;
  size_t size_;
  size_t pixel_;
  std::vector<Token>& tokens_;
  uint8_t* literals_;
  size_t literalsFrom_ = 0;
  size_t gathered_ = 0;
};

// Huffman code lengths for `freq`, none longer than maxBits. Every alphabet
// passed here has at least two used symbols, so each code is complete.
void BuildLengths(const uint32_t* freq, int count, int maxBits, uint8_t* lengths) {
  std::vector<uint32_t> weights(freq, freq + count);
  for (;;) {
    struct Node {
      uint64_t Weight;
      int Index;
    };
    const auto heavier = [](const Node& a, const Node& b) {
      return a.Weight != b.Weight ? a.Weight > b.Weight : a.Index > b.Index;
    };
    std::priority_queue<Node, std::vector<Node>, decltype(heavier)> heap(heavier);
    std::vector<int> parent(static_cast<size_t>(count) * 2, -1);
    for (int i = 0; i < count; ++i)
      if (weights[static_cast<size_t>(i)] > 0) heap.push({weights[static_cast<size_t>(i)], i});
    int next = count;
    while (heap.size() > 1) {
      const Node a = heap.top();
      heap.pop();
      const Node b = heap.top();
      heap.pop();
      parent[static_cast<size_t>(a.Index)] = parent[static_cast<size_t>(b.Index)] = next;
      heap.push({a.Weight + b.Weight, next++});
    }
    int longest = 0;
    for (int i = 0; i < count; ++i) {
      int depth = 0;
      if (weights[static_cast<size_t>(i)] > 0)
        for (int n = i; parent[static_cast<size_t>(n)] >= 0; n = parent[static_cast<size_t>(n)]) ++depth;
      lengths[i] = static_cast<uint8_t>(std::min(depth, 255));
      longest = std::max(longest, depth);
    }
    if (longest <= maxBits) return;
    // Too deep: flatten the weights and build again (rare; costs a little size).
    for (uint32_t& w : weights)
      if (w > 0) w = (w >> 1) | 1;
  }
}

// Canonical codes for `lengths`, bit-reversed as deflate sends them.
void BuildCodes(const uint8_t* lengths, int count, uint16_t* codes) {
  std::array<uint16_t, kMaxCodeBits + 2> perLength{};
  for (int i = 0; i < count; ++i) ++perLength[lengths[i]];
  perLength[0] = 0;
  std::array<uint16_t, kMaxCodeBits + 2> next{};
  uint32_t code = 0;
  for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
    code = (code + perLength[static_cast<size_t>(bits - 1)]) << 1;
    next[static_cast<size_t>(bits)] = static_cast<uint16_t>(code);
  }
  for (int i = 0; i < count; ++i) {
    const int len = lengths[i];
    if (len == 0) continue;
    uint32_t c = next[static_cast<size_t>(len)]++;
    uint32_t reversed = 0;
    for (int b = 0; b < len; ++b, c >>= 1) reversed = (reversed << 1) | (c & 1);
    codes[i] = static_cast<uint16_t>(reversed);
  }
}

struct Code {
  std::vector<uint8_t> Lengths;
  std::vector<uint16_t> Codes;
};

Code MakeCode(std::vector<uint32_t> freq, int maxBits, std::initializer_list<int> alwaysUsed) {
  // Two used symbols at least, so that every decoder accepts the code.
  for (int symbol : alwaysUsed) freq[static_cast<size_t>(symbol)] = std::max(freq[static_cast<size_t>(symbol)], 1u);
  Code code{std::vector<uint8_t>(freq.size()), std::vector<uint16_t>(freq.size())};
  BuildLengths(freq.data(), static_cast<int>(freq.size()), maxBits, code.Lengths.data());
  BuildCodes(code.Lengths.data(), static_cast<int>(freq.size()), code.Codes.data());
  return code;
}

class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out) {}
  // At most 56 bits may be put between flushes.
  void Put(uint64_t value, unsigned bits) {
    buffer_ |= value << count_;
    count_ += bits;
  }
  void Flush() {
    std::memcpy(out_, &buffer_, sizeof buffer_);
    const unsigned bytes = count_ >> 3;
    out_ += bytes;
    buffer_ = bytes == 0 ? buffer_ : buffer_ >> (bytes * 8);
    count_ &= 7;
  }
  // Flushes and pads to a whole byte; returns the end.
  uint8_t* Finish() {
    Flush();
    if (count_ > 0) *out_++ = static_cast<uint8_t>(buffer_);
    buffer_ = 0;
    count_ = 0;
    return out_;
  }

 private:
  uint8_t* out_;
  uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

// The code-length sequence of the block header, run-length coded: 16 repeats
// the previous length 3-6 times, 17 and 18 give 3-10 and 11-138 zeros.
struct LengthRun {
  uint8_t Symbol;
  uint8_t Extra;
};

std::vector<LengthRun> RunLengthCode(const std::vector<uint8_t>& lengths) {
  std::vector<LengthRun> runs;
  for (size_t i = 0; i < lengths.size();) {
    const uint8_t len = lengths[i];
    size_t run = 1;
    while (i + run < lengths.size() && lengths[i + run] == len) ++run;
    i += run;
    if (len == 0) {
      while (run >= 11) {
        const size_t piece = std::min<size_t>(run, 138);
        runs.push_back({18, static_cast<uint8_t>(piece - 11)});
        run -= piece;
      }
      if (run >= 3) {
        runs.push_back({17, static_cast<uint8_t>(run - 3)});
        run = 0;
      }
    } else {
      runs.push_back({len, 0});
      --run;
      while (run >= 3) {
        const size_t piece = std::min<size_t>(run, 6);
        runs.push_back({16, static_cast<uint8_t>(piece - 3)});
        run -= piece;
      }
    }
    for (; run > 0; --run) runs.push_back({len, 0});
  }
  return runs;
}

unsigned RunExtraBits(uint8_t symbol) { return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0; }

// Everything a dynamic block needs, and its exact size in bits.
struct Block {
  Code LitLen, Dist, CodeLength;
  size_t LitLenCount = 0, DistCount = 0, CodeLengthCount = 0;
  std::vector<LengthRun> Runs;
  uint64_t Bits = 0;
};

size_t UsedCount(const std::vector<uint8_t>& lengths, size_t minimum) {
  size_t count = lengths.size();
  while (count > minimum && lengths[count - 1] == 0) --count;
  return count;
}

struct Frequencies {
  std::vector<uint32_t> LitLen = std::vector<uint32_t>(kLitLenSymbols);
  std::vector<uint32_t> Dist = std::vector<uint32_t>(kDistSymbols);
};

Frequencies CountSymbols(const uint8_t* literals, size_t literalCount, const std::vector<Token>& tokens) {
  // Four tables so that runs of one byte do not wait on their own counts.
  std::array<std::array<uint32_t, 256>, 4> byteFreq{};
  size_t i = 0;
  for (; i + 4 <= literalCount; i += 4) {
    ++byteFreq[0][literals[i]];
    ++byteFreq[1][literals[i + 1]];
    ++byteFreq[2][literals[i + 2]];
    ++byteFreq[3][literals[i + 3]];
  }
  for (; i < literalCount; ++i) ++byteFreq[0][literals[i]];
  Frequencies freq;
  for (size_t b = 0; b < 256; ++b) freq.LitLen[b] = byteFreq[0][b] + byteFreq[1][b] + byteFreq[2][b] + byteFreq[3][b];
  freq.LitLen[kEndOfBlock] = 1;
  const auto& lengthCodes = LengthCodes();
  for (const Token& t : tokens) {
    if (t.Length == 0) continue;
    ++freq.LitLen[257 + lengthCodes[t.Length].Symbol];
    ++freq.Dist[t.Distance - 1u];
  }
  return freq;
}

// The header's code lengths: both codes' lengths as one run-length coded
// sequence, and the code that codes it.
void PlanHeader(Block& block) {
  block.LitLenCount = UsedCount(block.LitLen.Lengths, 257);
  block.DistCount = UsedCount(block.Dist.Lengths, 1);
  std::vector<uint8_t> all(block.LitLen.Lengths.begin(),
                           block.LitLen.Lengths.begin() + static_cast<std::ptrdiff_t>(block.LitLenCount));
  all.insert(all.end(), block.Dist.Lengths.begin(),
             block.Dist.Lengths.begin() + static_cast<std::ptrdiff_t>(block.DistCount));
  block.Runs = RunLengthCode(all);
  std::vector<uint32_t> runFreq(kCodeLengthSymbols);
  for (const LengthRun& r : block.Runs) ++runFreq[r.Symbol];
  block.CodeLength = MakeCode(runFreq, kMaxCodeLengthBits, {0, 18});
  block.CodeLengthCount = 4;
  for (size_t k = 0; k < kCodeLengthOrder.size(); ++k)
    if (block.CodeLength.Lengths[kCodeLengthOrder[k]] != 0) block.CodeLengthCount = std::max(block.CodeLengthCount, k + 1);
}

uint64_t BlockBits(const Block& block, const Frequencies& freq) {
  uint64_t bits = 3 + 5 + 5 + 4 + 3 * block.CodeLengthCount;
  for (const LengthRun& r : block.Runs) bits += block.CodeLength.Lengths[r.Symbol] + RunExtraBits(r.Symbol);
  for (size_t s = 0; s < kLitLenSymbols; ++s) {
    const uint64_t extra = s > 256 ? kLengthExtra[s - 257] : 0;
    bits += static_cast<uint64_t>(freq.LitLen[s]) * (block.LitLen.Lengths[s] + extra);
  }
  for (size_t s = 0; s < kDistSymbols; ++s) bits += static_cast<uint64_t>(freq.Dist[s]) * block.Dist.Lengths[s];
  return bits;
}

Block PlanBlock(const uint8_t* literals, size_t literalCount, const std::vector<Token>& tokens) {
  const Frequencies freq = CountSymbols(literals, literalCount, tokens);
  Block block;
  block.LitLen = MakeCode(freq.LitLen, kMaxCodeBits, {0, kEndOfBlock});
  block.Dist = MakeCode(freq.Dist, kMaxCodeBits, {0, 1});
  PlanHeader(block);
  block.Bits = BlockBits(block, freq);
  return block;
}

void PutHeader(BitWriter& out, const Block& block) {
  out.Put(1, 1);  // the final block
  out.Put(2, 2);  // dynamic Huffman codes
  out.Put(static_cast<uint32_t>(block.LitLenCount - 257), 5);
  out.Put(static_cast<uint32_t>(block.DistCount - 1), 5);
  out.Put(static_cast<uint32_t>(block.CodeLengthCount - 4), 4);
  out.Flush();
  for (size_t i = 0; i < block.CodeLengthCount; ++i) {
    out.Put(block.CodeLength.Lengths[kCodeLengthOrder[i]], 3);
    out.Flush();
  }
  for (const LengthRun& r : block.Runs) {
    out.Put(block.CodeLength.Codes[r.Symbol], block.CodeLength.Lengths[r.Symbol]);
    out.Put(r.Extra, RunExtraBits(r.Symbol));
    out.Flush();
  }
}

// A match's length code, extra bits and distance code as one bit string.
struct MatchCode {
  uint64_t Bits;
  unsigned Count;
};

std::array<MatchCode, kMaxMatch + 1> MatchCodes(const Block& block, size_t distance) {
  const auto& lengthCodes = LengthCodes();
  const uint16_t distCode = block.Dist.Codes[distance - 1];
  const unsigned distBits = block.Dist.Lengths[distance - 1];
  std::array<MatchCode, kMaxMatch + 1> table{};
  for (size_t len = 3; len <= kMaxMatch; ++len) {
    const LengthCode& lc = lengthCodes[len];
    const size_t symbol = 257u + lc.Symbol;
    const unsigned codeBits = block.LitLen.Lengths[symbol];
    table[len].Bits = block.LitLen.Codes[symbol] | (static_cast<uint64_t>(lc.Extra) << codeBits) |
                      (static_cast<uint64_t>(distCode) << (codeBits + lc.ExtraBits));
    table[len].Count = codeBits + lc.ExtraBits + distBits;
  }
  return table;
}

uint8_t* PutBlock(uint8_t* dest, const uint8_t* literals, const std::vector<Token>& tokens, const Block& block,
                  size_t pixelBytes) {
  // Literal codes with their lengths in one word: code in the low 16 bits.
  std::array<uint32_t, 256> literal{};
  for (size_t b = 0; b < 256; ++b)
    literal[b] = block.LitLen.Codes[b] | (static_cast<uint32_t>(block.LitLen.Lengths[b]) << 16);
  const std::array<MatchCode, kMaxMatch + 1> byByte = MatchCodes(block, 1);
  const std::array<MatchCode, kMaxMatch + 1> byPixel = MatchCodes(block, pixelBytes);
  BitWriter out(dest);
  PutHeader(out, block);
  const auto putLiteral = [&](uint8_t byte) { out.Put(literal[byte] & 0xFFFF, literal[byte] >> 16); };
  for (const Token& t : tokens) {
    size_t i = 0;
    for (; i + 3 <= t.Literals; i += 3) {
      putLiteral(literals[i]);
      putLiteral(literals[i + 1]);
      putLiteral(literals[i + 2]);
      out.Flush();
    }
    for (; i < t.Literals; ++i) putLiteral(literals[i]);
    literals += t.Literals;
    if (t.Length != 0) {
      const MatchCode& match = (t.Distance == 1 ? byByte : byPixel)[t.Length];
      out.Put(match.Bits, match.Count);
    }
    out.Flush();
  }
  out.Put(block.LitLen.Codes[kEndOfBlock], block.LitLen.Lengths[kEndOfBlock]);
  return out.Finish();
}

uint8_t* PutStored(uint8_t* dest, const uint8_t* data, size_t size) {
  size_t at = 0;
  do {
    const size_t piece = std::min(size - at, kStoredMax);
    const bool last = at + piece == size;
    *dest++ = last ? 1 : 0;  // final flag and type 00, then byte-aligned lengths
    const uint16_t len = static_cast<uint16_t>(piece);
    const uint16_t nlen = static_cast<uint16_t>(~len);
    *dest++ = static_cast<uint8_t>(len);
    *dest++ = static_cast<uint8_t>(len >> 8);
    *dest++ = static_cast<uint8_t>(nlen);
    *dest++ = static_cast<uint8_t>(nlen >> 8);
    if (piece > 0) std::memcpy(dest, data + at, piece);  // an empty input may have no buffer at all
    dest += piece;
    at += piece;
  } while (at < size);
  return dest;
}

size_t StoredSize(size_t size) { return size + 5 * std::max<size_t>(1, (size + kStoredMax - 1) / kStoredMax); }

}  // namespace

void ZlibCompressFrame(const uint8_t* data, size_t size, int pixelBytes, std::vector<uint8_t>& out) {
  if (pixelBytes < 1 || pixelBytes > 4) throw std::invalid_argument("ZlibCompressFrame: pixelBytes must be 1 to 4");
  // Reused from frame to frame: fresh frame-sized buffers would cost page faults.
  thread_local std::vector<Token> tokens;
  thread_local std::vector<uint8_t> literals;
  tokens.clear();
  if (literals.size() < size + 16) literals.resize(size + 16);
  const size_t literalCount = Parser(data, size, static_cast<size_t>(pixelBytes), tokens, literals.data()).Run();
  const Block block = PlanBlock(literals.data(), literalCount, tokens);
  const size_t packedBytes = static_cast<size_t>((block.Bits + 7) / 8);
  const bool stored = packedBytes >= StoredSize(size);

  out.resize(2 + (stored ? StoredSize(size) : packedBytes) + 4 + kSlack);
  out[0] = 0x78;  // deflate, 32 KB window
  out[1] = 0x01;  // fastest level; the check bits make 0x7801 a multiple of 31
  uint8_t* end = stored ? PutStored(out.data() + 2, data, size)
                        : PutBlock(out.data() + 2, literals.data(), tokens, block, static_cast<size_t>(pixelBytes));
  const uint32_t adler = libdeflate_adler32(1, data, size);
  for (int i = 3; i >= 0; --i) *end++ = static_cast<uint8_t>(adler >> (8 * i));
  out.resize(static_cast<size_t>(end - out.data()));
}

}  // namespace moxa::platform
