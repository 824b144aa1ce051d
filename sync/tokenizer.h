#pragma once
// TStreamTokenizer: splits a byte stream into numbers, words, quoted strings,
// single characters, line breaks and the end of input. What each byte is
// (whitespace, word, numeric, quote, comment) comes from a 256-entry class
// table that derived readers tune before they read.
//
// Contract:
// - The constructor's syntax: a..z, A..Z and 160..255 are word characters;
//   0..32 whitespace; '"' and '\'' quotes; digits, '.' and '-' numeric; no
//   comment character; EolSignificant and LowerCaseWords off.
// - Numbers have no exponent; a second '.', a '-' or any non-digit ends them.
//   A '-' not followed by a digit or '.' is the character token "-".
// - CR, LF and CR LF each count as one line (LF CR as two); with
//   EolSignificant each is one tkEndOfLine token.
// - Strings have no escapes and end at their quote, a line break (left for
//   the next token) or the end of input.
// - A numeric-class character other than a digit, '.' or '-' (only possible
//   when a derived reader adds one) is a character token, so reading always
//   moves on.
// - Text is set for words and strings, Symbol for characters and (the quote)
//   for strings; both are emptied by every token. Number keeps the value of
//   the last number token until the next one.
// - A word or string of more than 1001 characters throws platform::Error
//   "Range check error"; so does ReadInteger outside the 32-bit signed range.
//   With a SourceName the message says where: "sync.vrb:3: Range check error"
//   (the line counted from 1, as LineNumber + 1).
// - With RejectNonText, a zero byte (which no 8-bit text file holds) throws
//   platform::Error saying the source is not a byte-oriented text file, and
//   whether it looks like UTF-16 text or binary data.
// - ReadChar hands out one byte per call from the stream's own buffer (no
//   system call per byte). The stream is not owned and must outlive reading.
// - After the end of input every NextToken returns tkEnd.
// - TokenStart and TokenEnd give the current token's bytes, [TokenStart,
//   TokenEnd), counted from the first byte read from the stream; with
//   RecordLimit above 0 the bytes read are kept in Recorded, at most
//   RecordLimit of them (RecordedAll false when more were read), so a writer
//   can copy the text of what it does not change; RecordRest adds what the
//   reading left unread.
#include <array>
#include <cstdint>
#include <istream>
#include <string>

namespace moxa::sync {

enum TTokenKind : uint8_t {
  tkEnd = 0,
  tkEndOfLine = 1,
  tkNumber = 2,
  tkWord = 3,
  tkNone = 4,
  tkString = 5,
  tkChar = 6,
};

enum TCharClassBits : uint8_t {
  ccOrdinary = 1,
  ccWhitespace = 2,
  ccNumeric = 4,
  ccWord = 8,
  ccQuote = 16,
  ccComment = 32,
};

class TStreamTokenizer {
 public:
  static constexpr int kBufferSize = 1001;

  TStreamTokenizer();
  virtual ~TStreamTokenizer() = default;
  TStreamTokenizer(const TStreamTokenizer&) = delete;
  TStreamTokenizer& operator=(const TStreamTokenizer&) = delete;

  // Reads one token and returns its kind (also kept in TokenKind).
  virtual TTokenKind NextToken();

  void SetStream(std::istream* stream) { Stream = stream; }
  // One byte as 0..255, or -1 at the end of input (or without a stream).
  int ReadChar();
  // The next NextToken returns TokenKind again, leaving Text, Number and Symbol as they are.
  void PushBack() { PushedBack = true; }

  void ResetSyntax();
  // Clamps low and high into 0..255 and orders them; add ORs `bits` in, else replaces.
  void SetCharClass(int low, int high, bool add, uint8_t bits);
  void WhitespaceChars(int low, int high);
  void WordChars(int low, int high);
  void WordChars(char low, char high);
  void QuoteChar(int c);
  void ParseNumbers();

  // NextToken, then Number whatever the token was (the last number read after a non-number).
  double ReadNumber();
  // ReadNumber rounded half to even; throws "Range check error" outside 32 bits.
  int32_t ReadInteger();
  // NextToken, then Text (empty unless a word or string).
  std::string ReadText();

  // Names the source in error messages ("" leaves them as they are).
  std::string SourceName;
  // Refuse input with zero bytes (UTF-16 text, binary files); off after construction.
  bool RejectNonText = false;

  // Records the bytes the reading left in the stream (a reader may stop
  // before the end of input), without tokens or checks.
  void RecordRest();

  // Throws platform::Error with `what`, prefixed "<SourceName>:<line>: " when
  // there is a SourceName.
  [[noreturn]] void Fail(const std::string& what) const;

  TTokenKind TokenKind = tkNone;
  int64_t BytesRead = 0;
  int64_t TokenStart = 0;
  int64_t TokenEnd = 0;
  size_t RecordLimit = 0;
  std::string Recorded;
  bool RecordedAll = true;
  bool LowerCaseWords = false;
  int32_t LineNumber = 0;
  bool EolSignificant = false;
  std::string Text;
  double Number = 0.0;
  std::string Symbol;

 protected:
  uint8_t ClassOf(int c) const { return CharClass[static_cast<uint8_t>(c)]; }

  std::array<uint8_t, 256> CharClass{};
  int32_t Lookahead = -1;
  bool PushedBack = false;
  std::istream* Stream = nullptr;

 private:
  // The zero byte just read: says what kind of file this seems to be.
  [[noreturn]] void NotText();
  void ClearBuffer() { length_ = 0; }
  void Store(int c);
  std::string BufferText() const { return std::string(buffer_.data(), length_); }
  void Record(int byte);
  // Offset of the character last read (the one in hand): -1 is the end of input.
  int64_t OffsetOf(int c) const { return c >= 0 ? BytesRead - 1 : BytesRead; }
  // Each returns the kind of the token that starts with `c`.
  TTokenKind ReadNumberToken(int c);
  TTokenKind ReadCharToken(int c);
  TTokenKind ReadWordToken(int c);
  TTokenKind ReadStringToken(int quote);
  // Returns the character that ended the comment (line break or -1).
  int SkipComment();
  // Passes whitespace from `c` on, counting lines; true when a significant
  // line break ends the pass (Lookahead then holds the next character).
  bool SkipWhitespace(int& c);

  std::array<char, kBufferSize> buffer_{};
  int length_ = 0;
};

}  // namespace moxa::sync
