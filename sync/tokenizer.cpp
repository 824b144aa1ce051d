/*
 * Turns a byte stream into tokens, one per call, with a single character of lookahead. Each byte's
 * class bits pick the routine that reads the token starting with it, and that routine leaves the
 * first character it did not use in Lookahead, where the next call begins. ReadChar feeds all of
 * them and keeps the byte count and the optional recording, from which token offsets are worked
 * out. Classes, stream and recording limit need to be set before the first token, since a
 * character already in hand is not read again.
 */
#include "sync/tokenizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/error.h"

namespace moxa::sync {
namespace {
constexpr int kCR = 13;
constexpr int kLF = 10;

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
}  // namespace

TStreamTokenizer::TStreamTokenizer() {
  // Must come first: it overwrites the whole table, while WordChars and ParseNumbers only add bits
  // to what is there.
  ResetSyntax();
  WordChars('a', 'z');
  WordChars('A', 'Z');
  WordChars(160, 255);
  WhitespaceChars(0, 32);
  QuoteChar('"');
  QuoteChar('\'');
  ParseNumbers();
  TokenKind = tkNone;
}

int TStreamTokenizer::ReadChar() {
  if (Stream == nullptr) return -1;
  std::streambuf* buffer = Stream->rdbuf();
  if (buffer == nullptr) return -1;
  // sbumpc takes from the stream's own buffer and refills it in blocks.
  const auto c = buffer->sbumpc();
  if (std::char_traits<char>::eq_int_type(c, std::char_traits<char>::eof())) return -1;
  // Going through unsigned char keeps byte 0xE9 at 233 instead of a negative value, so no byte can
  // be confused with the -1 for the end.
  const int byte = static_cast<unsigned char>(std::char_traits<char>::to_char_type(c));
  if (byte == 0 && RejectNonText) NotText();
  ++BytesRead;
  if (RecordLimit > 0) Record(byte);
  return byte;
}

void TStreamTokenizer::Record(int byte) {
  if (Recorded.size() < RecordLimit) {
    Recorded.push_back(static_cast<char>(byte));
  } else {
    RecordedAll = false;
  }
}

// These bytes do not count in BytesRead, so token offsets stay as they were. The first byte beyond
// RecordLimit clears RecordedAll and ends the loop.
void TStreamTokenizer::RecordRest() {
  std::streambuf* buffer = Stream != nullptr ? Stream->rdbuf() : nullptr;
  if (buffer == nullptr || RecordLimit == 0) return;
  for (;;) {
    const auto c = buffer->sbumpc();
    if (std::char_traits<char>::eq_int_type(c, std::char_traits<char>::eof())) return;
    Record(static_cast<unsigned char>(std::char_traits<char>::to_char_type(c)));
    if (!RecordedAll) return;
  }
}

void TStreamTokenizer::Fail(const std::string& what) const {
  if (SourceName.empty()) throw platform::Error(what);
  throw platform::Error(SourceName + ":" + std::to_string(static_cast<int64_t>(LineNumber) + 1) + ": " + what);
}

void TStreamTokenizer::NotText() {
  // ASCII written as UTF-16 puts a zero byte beside every character: look at
  // the bytes after this one for that pattern.
  constexpr int kLook = 32;
  int pairs = 0;
  int zeroPairs = 0;
  std::streambuf* buffer = Stream != nullptr ? Stream->rdbuf() : nullptr;
  for (int i = 0; buffer != nullptr && i < kLook; i += 2) {
    const auto first = buffer->sbumpc();
    const auto second = buffer->sbumpc();
    if (std::char_traits<char>::eq_int_type(second, std::char_traits<char>::eof())) break;
    ++pairs;
    // Counts pairs with exactly one zero byte; runs of zeros, common in binary data, do not count.
    // With all 16 pairs read, at least 12 must match (12 * 4 >= 16 * 3).
    if ((first == 0) != (second == 0)) ++zeroPairs;
  }
  const bool utf16 = pairs > 0 && zeroPairs * 4 >= pairs * 3;
  Fail(utf16 ? "not a byte-oriented text file: it looks like UTF-16 text; save it as 8-bit text (ASCII or Latin-1)"
             : "not a text file: it holds a zero byte, as binary data does");
}

void TStreamTokenizer::ResetSyntax() { CharClass.fill(ccOrdinary); }

void TStreamTokenizer::SetCharClass(int low, int high, bool add, uint8_t bits) {
  low = std::clamp(low, 0, 255);
  high = std::clamp(high, 0, 255);
  if (low > high) std::swap(low, high);
  for (int code = low; code <= high; ++code) {
    CharClass[code] = add ? static_cast<uint8_t>(CharClass[code] | bits) : bits;
  }
}

void TStreamTokenizer::WhitespaceChars(int low, int high) { SetCharClass(low, high, false, ccWhitespace); }

void TStreamTokenizer::WordChars(int low, int high) { SetCharClass(low, high, true, ccWord); }

void TStreamTokenizer::WordChars(char low, char high) {
  WordChars(static_cast<int>(static_cast<unsigned char>(low)), static_cast<int>(static_cast<unsigned char>(high)));
}

void TStreamTokenizer::QuoteChar(int c) { SetCharClass(c, c, false, ccQuote); }

void TStreamTokenizer::ParseNumbers() {
  SetCharClass('0', '9', true, ccNumeric);
  SetCharClass('.', '.', true, ccNumeric);
  SetCharClass('-', '-', true, ccNumeric);
}

double TStreamTokenizer::ReadNumber() {
  NextToken();
  return Number;
}

int32_t TStreamTokenizer::ReadInteger() {
  // nearbyint in the default rounding mode sends halves to the even neighbour.
  const double rounded = std::nearbyint(ReadNumber());
  // Written as a negated range test so that NaN, which fails every comparison, is refused too.
  // Halves go to even: 2.5 gives 2 and 3.5 gives 4.
  if (!(rounded >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
        rounded <= static_cast<double>(std::numeric_limits<int32_t>::max()))) {
    Fail("Range check error");
  }
  return static_cast<int32_t>(rounded);
}

std::string TStreamTokenizer::ReadText() {
  NextToken();
  return Text;
}

void TStreamTokenizer::Store(int c) {
  if (length_ >= kBufferSize) Fail("Range check error");
  buffer_[length_++] = static_cast<char>(c);
}

TTokenKind TStreamTokenizer::NextToken() {
  if (PushedBack) {
    PushedBack = false;
    return TokenKind;
  }
  Text.clear();
  Symbol.clear();
  // tkNone means nothing has been read yet. Later calls start from Lookahead, which stays -1 after
  // the end, so they keep returning tkEnd.
  int c = TokenKind == tkNone ? ReadChar() : Lookahead;
  TTokenKind kind = tkEnd;
  for (;;) {
    if (c >= 0 && SkipWhitespace(c)) {
      kind = tkEndOfLine;
      break;
    }
    TokenStart = OffsetOf(c);
    if (c < 0) {
      Lookahead = -1;
      kind = tkEnd;
      break;
    }
    const uint8_t bits = ClassOf(c);
    // Numeric is tested before word, so a character with both bits starts a number, though it can
    // still continue a word.
    if (bits & ccNumeric) {
      kind = ReadNumberToken(c);
    } else if (bits & ccWord) {
      kind = ReadWordToken(c);
    } else if (bits & ccComment) {
      // A loop, not a recursive call: a file of many comment lines must not deepen the stack.
      c = SkipComment();
      continue;
    } else if (bits & ccQuote) {
      kind = ReadStringToken(c);
    } else {
      kind = ReadCharToken(c);
    }
    break;
  }
  TokenKind = kind;
  // Lookahead is already read, so its offset is one past the token. For "ab cd", reading "ab" also
  // takes the space: BytesRead is 3 and TokenEnd is 2.
  TokenEnd = kind == tkEnd ? TokenStart : OffsetOf(Lookahead);
  return kind;
}

bool TStreamTokenizer::SkipWhitespace(int& c) {
  while (c >= 0 && (ClassOf(c) & ccWhitespace)) {
    if (c == kCR) {
      ++LineNumber;
      c = ReadChar();
      // Takes the LF of a CR LF pair here, so that the pair counts as one line.
      if (c == kLF) c = ReadChar();
      if (EolSignificant) {
        Lookahead = c;
        return true;
      }
    } else if (c == kLF) {
      ++LineNumber;
      if (EolSignificant) {
        Lookahead = ReadChar();
        return true;
      }
      c = ReadChar();
    } else {
      c = ReadChar();
    }
  }
  return false;
}

TTokenKind TStreamTokenizer::ReadCharToken(int c) {
  Lookahead = ReadChar();
  Symbol.assign(1, static_cast<char>(c));
  return tkChar;
}

TTokenKind TStreamTokenizer::ReadNumberToken(int c) {
  if (c != '-' && c != '.' && !IsDigit(c)) return ReadCharToken(c);
  bool negative = false;
  if (c == '-') {
    c = ReadChar();
    if (c != '.' && !IsDigit(c)) {
      // The character after the lone minus is already taken from the stream, so it must be kept
      // for the next token.
      Lookahead = c;
      Symbol = "-";
      return tkChar;
    }
    negative = true;
  }
  double value = 0.0;
  int64_t decimals = 0;
  bool pointSeen = false;
  // Digits gather as one whole number and are scaled once at the end: "-1.25" gives 125 with two
  // decimals, then 125 / 100, then the sign. A lone "." is the number 0.
  for (;; c = ReadChar()) {
    if (c == '.' && !pointSeen) {
      pointSeen = true;
    } else if (IsDigit(c)) {
      value = value * 10.0 + (c - '0');
      if (pointSeen) ++decimals;
    } else {
      break;
    }
  }
  Lookahead = c;
  if (decimals > 0) {
    double divisor = 10.0;
    // Stops once the divisor overflows to infinity, so a very long fraction does not keep the loop
    // going for nothing.
    for (int64_t i = 1; i < decimals && std::isfinite(divisor); ++i) divisor *= 10.0;
    value /= divisor;
  }
  Number = negative ? -value : value;
  return tkNumber;
}

TTokenKind TStreamTokenizer::ReadWordToken(int c) {
  ClearBuffer();
  Store(c);
  // Numeric characters continue a word, so "a1.5-b" is a single token.
  for (c = ReadChar(); c >= 0 && (ClassOf(c) & (ccWord | ccNumeric)); c = ReadChar()) Store(c);
  Lookahead = c;
  Text = BufferText();
  if (LowerCaseWords) {
    for (char& ch : Text) {
      // Only ASCII letters change; bytes 160 to 255 keep their case.
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
  }
  return tkWord;
}

int TStreamTokenizer::SkipComment() {
  int c = ReadChar();
  while (c >= 0 && c != kCR && c != kLF) c = ReadChar();
  // The line break is left unread by the comment, so SkipWhitespace still counts it and can report
  // it as a token.
  Lookahead = c;
  return c;
}

TTokenKind TStreamTokenizer::ReadStringToken(int quote) {
  Symbol.assign(1, static_cast<char>(quote));
  ClearBuffer();
  Lookahead = ReadChar();
  while (Lookahead >= 0 && Lookahead != quote && Lookahead != kCR && Lookahead != kLF) {
    Store(Lookahead);
    Lookahead = ReadChar();
  }
  // Only a closing quote is consumed. After an unclosed string the line break stays in Lookahead
  // and is counted by the next call.
  if (Lookahead == quote) Lookahead = ReadChar();
  Text = BufferText();
  return tkString;
}

}  // namespace moxa::sync
