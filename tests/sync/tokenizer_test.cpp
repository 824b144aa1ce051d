/*
 * Feeds short in-memory inputs to TStreamTokenizer and compares the tokens it gives with lists
 * written out by hand. The Tokenizer helper owns the input and attaches it to the base class.
 * TokensOf then drains it through NextToken, turning the public fields Text, Symbol and Number
 * into Tok values that can be compared and printed. A table covers the plain syntax, while the
 * separate tests change settings before the first token is read, or call the Read functions and
 * PushBack directly.
 */
#include "sync/tokenizer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/error.h"

namespace moxa::sync {
namespace {

// A token as the tests see it: kind plus the one field that kind carries.
struct Tok {
  TTokenKind kind;
  std::string text;  // Text for words and strings, Symbol for characters
  double number = 0.0;
};

// Numbers are compared exactly, without a tolerance. In the table, reading ".3" must therefore
// give the very double that the literal 0.3 gives.
bool operator==(const Tok& a, const Tok& b) {
  return a.kind == b.kind && a.text == b.text && a.number == b.number;
}

std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << "{kind " << static_cast<int>(t.kind) << ", '" << t.text << "', " << t.number << "}";
}

Tok Word(std::string s) { return {tkWord, std::move(s)}; }
Tok Str(std::string s) { return {tkString, std::move(s)}; }
Tok Ch(std::string s) { return {tkChar, std::move(s)}; }
Tok Num(double v) { return {tkNumber, "", v}; }
const Tok Eol{tkEndOfLine, ""};
const Tok End{tkEnd, ""};

// The tokenizer as both readers configure it: end of line significant, and
// optionally '*' as a word character.
class Tokenizer : public TStreamTokenizer {
 public:
  // The string stream copies the bytes, so a temporary may be passed in. Tests that alter the
  // syntax further do so after construction but before the first NextToken, so the whole input is
  // read under one set of rules.
  Tokenizer(const std::string& bytes, bool starIsWord) : input_(bytes) {
    EolSignificant = true;
    if (starIsWord) WordChars('*', '*');
    SetStream(&input_);
  }
  std::istringstream input_;
};

std::vector<Tok> TokensOf(TStreamTokenizer& t) {
  std::vector<Tok> out;
  // The bound stops a tokenizer that never reaches the end from hanging the run. The list then
  // lacks End, so the comparison fails instead. Inputs given to this helper must stay within 100
  // tokens, End included.
  for (int guard = 0; guard < 100; ++guard) {
    const TTokenKind kind = t.NextToken();
    EXPECT_EQ(kind, t.TokenKind);
    switch (kind) {
      case tkNumber:
        out.push_back(Num(t.Number));
        break;
      case tkWord:
        out.push_back(Word(t.Text));
        break;
      case tkString:
        out.push_back(Str(t.Text));
        break;
      case tkChar:
        out.push_back(Ch(t.Symbol));
        break;
      default:
        // End of line and end of input carry no value. Joining both strings here makes text left
        // over from an earlier token show up as a mismatch with Eol or End.
        out.push_back({kind, t.Text + t.Symbol});
    }
    if (kind == tkEnd) break;
  }
  return out;
}

// The last field is the LineNumber expected once the input is used up, which is the number of line
// breaks passed, so it is 0 for a single line.
struct Case {
  const char* name;
  std::string input;
  bool starIsWord;
  std::vector<Tok> expected;
  int lines;
};

// A minus starts a number only when a digit or point follows: "--5" gives the character "-" and
// then -5. A second point ends a number, so "1.2.3" splits into 1.2 and .3. CR LF counts as one
// break but LF CR as two, which is why "a\rb\nc\n\rd" has four. The row with a zero byte passes
// its length, since a plain literal would be cut at that byte.
const Case kCases[] = {
    {"StarBaseSyntax", "*FRAME", false, {Ch("*"), Word("FRAME"), End}, 0},
    {"StarWordSyntax", "*FRAME", true, {Word("*FRAME"), End}, 0},
    {"NumberThenBrace", "12.50}", false, {Num(12.5), Ch("}"), End}, 0},
    {"NegativeFraction", "-.5", false, {Num(-0.5), End}, 0},
    {"LoneMinus", "- 5", false, {Ch("-"), Num(5), End}, 0},
    {"DoubleMinus", "--5", false, {Ch("-"), Num(-5), End}, 0},
    {"SecondPoint", "1.2.3", false, {Num(1.2), Num(0.3), End}, 0},
    {"LonePoint", ". x", false, {Num(0), Word("x"), End}, 0},
    {"MinusEndsNumber", "3-4", false, {Num(3), Num(-4), End}, 0},
    {"NoExponent", "1e5", false, {Num(1), Word("e5"), End}, 0},
    {"NumberThenWord", "12abc", false, {Num(12), Word("abc"), End}, 0},
    {"WordWithDigits", "abc12 x-1 a.b", false, {Word("abc12"), Word("x-1"), Word("a.b"), End}, 0},
    {"HighBytesAreWords", "\xE5\xE4 \x7F", false, {Word("\xE5\xE4"), Ch("\x7F"), End}, 0},
    {"CrLf", "a\r\nb", false, {Word("a"), Eol, Word("b"), End}, 1},
    {"LineBreakKinds", "a\rb\nc\n\rd", false, {Word("a"), Eol, Word("b"), Eol, Word("c"), Eol, Eol, Word("d"), End}, 4},
    {"TrailingCr", "a\r", false, {Word("a"), Eol, End}, 1},
    {"UnclosedString", "\"abc\nx", false, {Str("abc"), Eol, Word("x"), End}, 1},
    {"StringsBothQuotes", "'a b'\"c'd\"e", false, {Str("a b"), Str("c'd"), Word("e"), End}, 0},
    {"StringAtEnd", "\"abc", false, {Str("abc"), End}, 0},
    {"EmptyString", "\"\"", false, {Str(""), End}, 0},
    {"LeadingBrace", "{*A", true, {Ch("{"), Word("*A"), End}, 0},
    {"ControlBytesAreWhitespace", std::string("\t\0\x01x", 4), false, {Word("x"), End}, 0},
    {"Empty", "", false, {End}, 0},
};

// Shown by the test runner in place of the raw bytes of the case: the input,
// quoted, with control, high and bracket bytes as \xNN so any runner can list it.
void PrintTo(const Case& c, std::ostream* os) {
  static const char kHex[] = "0123456789ABCDEF";
  *os << '"';
  for (const char ch : c.input) {
    // Where char is signed, a byte such as 0xE5 would be negative and index before the start of
    // kHex. As unsigned it splits into 14 and 5, printed as E5.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 32 || byte > 126 || ch == '[' || ch == ']' || ch == '\\' || ch == '"') {
      *os << "\\x" << kHex[byte >> 4] << kHex[byte & 15];
    } else {
      *os << ch;
    }
  }
  *os << '"' << (c.starIsWord ? " with '*' a word character" : "");
}

class TokenizerCases : public ::testing::TestWithParam<Case> {};

TEST_P(TokenizerCases, GivesTheExpectedTokens) {
  const Case& c = GetParam();
  Tokenizer t(c.input, c.starIsWord);
  EXPECT_EQ(TokensOf(t), c.expected);
  // Checked after TokensOf, because the count is complete only when all input has been read.
  EXPECT_EQ(t.LineNumber, c.lines);
  // The end of input is sticky.
  EXPECT_EQ(t.NextToken(), tkEnd);
  EXPECT_EQ(t.NextToken(), tkEnd);
}

// The case names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, TokenizerCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Tokenizer, LineBreaksAreWhitespaceWhenNotSignificant) {
  // CR LF, LF and the lone CR make three breaks, which are still counted though they give no
  // tokens.
  Tokenizer t("a\r\n\n b\rc", false);
  t.EolSignificant = false;
  EXPECT_EQ(TokensOf(t), (std::vector<Tok>{Word("a"), Word("b"), Word("c"), End}));
  EXPECT_EQ(t.LineNumber, 3);
}

TEST(Tokenizer, CommentsRunToTheLineBreak) {
  // The brace and the open quote inside the first comment must give nothing. The break after a
  // comment is not part of it, hence two Eol tokens, while the third comment runs into the end of
  // input.
  Tokenizer t("a # one } \"x\n# two\r\n#three", false);
  t.SetCharClass('#', '#', false, ccComment);
  EXPECT_EQ(TokensOf(t), (std::vector<Tok>{Word("a"), Eol, Eol, End}));

  // Many comment lines in a row must not deepen the stack.
  std::string many;
  for (int i = 0; i < 200000; ++i) many += "#c\n";
  Tokenizer deep(many + "z", false);
  // With breaks insignificant, a single NextToken call has to pass all 200000 comments, which is
  // what would nest if each comment restarted the call recursively. It also keeps the result
  // within the limit of TokensOf.
  deep.EolSignificant = false;
  deep.SetCharClass('#', '#', false, ccComment);
  EXPECT_EQ(TokensOf(deep), (std::vector<Tok>{Word("z"), End}));
}

TEST(Tokenizer, LowerCaseWordsTouchesOnlyAsciiLetters) {
  Tokenizer t("MiXeD\xC5 'KEEP'", false);
  t.LowerCaseWords = true;
  EXPECT_EQ(TokensOf(t), (std::vector<Tok>{Word("mixed\xC5"), Str("KEEP"), End}));
}

TEST(Tokenizer, PushBackRepeatsTheTokenWithoutReading) {
  Tokenizer t("first 7 second", false);
  ASSERT_EQ(t.NextToken(), tkWord);
  // The stream may already stand beyond the word, so only equality with the later position
  // matters: repeating a token must not consume input.
  const auto before = t.input_.tellg();
  t.PushBack();
  EXPECT_EQ(t.NextToken(), tkWord);
  EXPECT_EQ(t.Text, "first");
  EXPECT_EQ(t.input_.tellg(), before);
  EXPECT_EQ(t.NextToken(), tkNumber);
  EXPECT_EQ(t.Number, 7);

  // The pushed-back token keeps whatever fields the reader changed meanwhile.
  t.Symbol = "}";
  t.PushBack();
  EXPECT_EQ(t.NextToken(), tkNumber);
  EXPECT_EQ(t.Symbol, "}");
  EXPECT_EQ(t.ReadText(), "second");
}

TEST(Tokenizer, ReadNumberTakesTheLastNumberAfterANonNumber) {
  Tokenizer fresh("word", false);
  EXPECT_EQ(fresh.ReadNumber(), 0.0);

  // ReadNumber advances one token of any kind and returns Number, which only a number token
  // changes. The word and the brace therefore both give 4.25 again. ReadText likewise advances
  // over the 9, returning empty text but leaving 9 in Number.
  Tokenizer t("4.25 word { 9", false);
  EXPECT_EQ(t.ReadNumber(), 4.25);
  EXPECT_EQ(t.ReadNumber(), 4.25);
  EXPECT_EQ(t.TokenKind, tkWord);
  EXPECT_EQ(t.ReadNumber(), 4.25);
  EXPECT_EQ(t.Symbol, "{");
  EXPECT_EQ(t.ReadText(), "");
  EXPECT_EQ(t.Number, 9);
}

TEST(Tokenizer, ReadIntegerRoundsHalvesToEven) {
  // 2147483647.4 lies above the largest 32-bit value but is accepted, so the range applies to the
  // rounded result.
  const std::pair<const char*, int32_t> cases[] = {
      {"2.5", 2}, {"3.5", 4}, {"-2.5", -2}, {"-3.5", -4}, {"2.4999", 2}, {"2.5001", 3},
      {"2147483647", 2147483647}, {"-2147483648", -2147483648LL}, {"2147483647.4", 2147483647},
  };
  for (const auto& [input, expected] : cases) {
    Tokenizer t(input, false);
    EXPECT_EQ(t.ReadInteger(), expected) << input;
  }
}

TEST(Tokenizer, ReadIntegerOutside32BitsIsARangeError) {
  const std::string huge(400, '9');  // overflows the double to infinity
  const std::string nan = huge + "." + huge;  // infinity over infinity
  // 2147483647.5 fails because the half rounds to the even 2147483648. The NaN input matters
  // because NaN compares false with both limits, so a test for "below the minimum or above the
  // maximum" would let it through.
  for (const std::string& input : {std::string("2147483648"), std::string("-2147483649"),
                                   std::string("2147483647.5"), std::string("99999999999999999999"), huge, nan}) {
    Tokenizer t(input, false);
    try {
      t.ReadInteger();
      ADD_FAILURE() << "no error for " << input;
    } catch (const platform::Error& e) {
      EXPECT_STREQ(e.what(), "Range check error");
    }
  }
}

TEST(Tokenizer, TokenBufferHolds1001Characters) {
  // The zero character stands for no quote, so the same limit is checked for words and for
  // strings.
  for (const char quote : {'\0', '"'}) {
    const std::string open = quote ? std::string(1, quote) : std::string();
    Tokenizer fits(open + std::string(1001, 'w') + open + " next", false);
    ASSERT_EQ(fits.NextToken(), quote ? tkString : tkWord);
    EXPECT_EQ(fits.Text.size(), 1001u);
    // Reading on correctly shows that a full buffer does not lose the delimiter or the token after
    // it.
    EXPECT_EQ(fits.ReadText(), "next");

    Tokenizer over(open + std::string(1002, 'w'), false);
    try {
      over.NextToken();
      ADD_FAILURE() << "no error with quote " << int(quote);
    } catch (const platform::Error& e) {
      EXPECT_STREQ(e.what(), "Range check error");
    }
  }
}

TEST(Tokenizer, SetCharClassClampsAndOrdersItsBounds) {
  Tokenizer t("", false);
  t.ResetSyntax();
  // 300 is clamped to 255 and the bounds are then swapped. The third argument chooses between
  // replacing the classes of the range and adding to them.
  t.SetCharClass(300, 250, false, ccWord);  // becomes 250..255
  t.SetCharClass(-5, 1, true, ccQuote);     // becomes 0..1, ORed in
  // After ResetSyntax space and letters are ordinary; 250..255 are words; 0 and 1 quote.
  std::istringstream in(std::string("\xFB\xFF a\x01q\x01", 7));
  t.SetStream(&in);
  EXPECT_EQ(TokensOf(t), (std::vector<Tok>{Word("\xFB\xFF"), Ch(" "), Ch("a"), Str("q"), End}));
}

TEST(Tokenizer, ExtraNumericCharacterStillMovesOn) {
  Tokenizer t("+1", false);
  // Adding the numeric class sends "+" into number reading, though it is neither digit, minus nor
  // point. It must come out as a character, since a number that consumed nothing would be returned
  // at the same place without end.
  t.SetCharClass('+', '+', true, ccNumeric);
  EXPECT_EQ(TokensOf(t), (std::vector<Tok>{Ch("+"), Num(1), End}));
}

TEST(Tokenizer, WithoutStreamEverythingIsTheEnd) {
  // The base class is used directly because the Tokenizer helper attaches a stream in its
  // constructor.
  TStreamTokenizer t;
  EXPECT_EQ(t.ReadChar(), -1);
  EXPECT_EQ(t.NextToken(), tkEnd);
}

}  // namespace
}  // namespace moxa::sync
