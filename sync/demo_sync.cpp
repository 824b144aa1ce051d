/*
 * Reads a sync script into a model of parts, channels and dots, and answers questions about that
 * model, such as which dot falls in a time window. Both constructors set the word characters and
 * hand a stream to Read, which pulls tokens through nested ReadBlock calls, from the top level
 * down to a dot or a part's channel list. The tokenizer's current token is the state they share:
 * an inner reader leaves Text, Symbol and TokenKind behind, and the block around it tests them
 * next. Mistakes are collected as warnings on the way, while an oversized count ends the read with
 * an error.
 */
#include "sync/demo_sync.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/debug.h"
#include "platform/error.h"
#include "platform/stream_bytes.h"
#include "platform/utf8_path.h"

namespace moxa::sync {
namespace {

[[noreturn]] void ListIndexError(int64_t index) {
  throw platform::Error("List index out of bounds (" + std::to_string(index) + ")");
}

// Writes a debug line for each ignored position, whereas Warn keeps just the first problem of a
// block or part.
void IgnoredPosition(const char* keyword, int32_t position, int32_t count) {
  platform::DebugOutput(std::string("Sync script: ") + keyword + " position " + std::to_string(position) +
                        " outside 1 to " + std::to_string(count) + ", ignored");
}

}  // namespace

// The clamp comes before the cast: a negative n turned into size_t would ask for an enormous
// vector. Shrinking drops the values past the new count, so 3 followed by 1 keeps just the first
// value.
void TSyncDot::SetQuantity(int32_t n) {
  Quantity = std::max(n, 0);
  Values.resize(static_cast<size_t>(Quantity), 0.0f);
}

// Slots that no *CHANNEL line fills stay 0, which is no valid channel number, so
// ValidateChannelReferences refuses a part that declares 3 channels and names 2.
void TPart::SetChannelCount(int32_t n) {
  ChannelCount = std::max(n, 0);
  ChannelNumbers.resize(static_cast<size_t>(ChannelCount), 0);
}

// A part from 100 to 200 is live at 150 but not at exactly 100 or 200, and a part whose start and
// stop are equal is at no time live.
bool PartIsLive(const TSyncDemo& model, int32_t partIndex, double time) {
  if (partIndex < 0 || static_cast<size_t>(partIndex) >= model.Parts.size()) ListIndexError(partIndex);
  const TPart& part = model.Parts[static_cast<size_t>(partIndex)];
  return part.StartTime < time && time < part.StopTime;
}

// Recomputes the flag from nothing, which AddDot cannot do since it just clears it. Equal
// neighbours count as in order; a NaN frame at any place does not, because binary search needs
// frames that can be compared. An empty list is in order.
void TSyncChannel::CheckFrameOrder() {
  InFrameOrder = true;
  for (size_t i = 0; i < Dots.size() && InFrameOrder; ++i) {
    if (std::isnan(Dots[i].Frame) || (i > 0 && !(Dots[i - 1].Frame <= Dots[i].Frame))) InFrameOrder = false;
  }
}

// Compares with ==, so a dot with a NaN frame or value differs even from its own copy.
bool SameDot(const TSyncDot& a, const TSyncDot& b) {
  return a.Quantity == b.Quantity && a.Frame == b.Frame && a.Values == b.Values;
}

bool SamePart(const TPart& a, const TPart& b) {
  return a.ChannelCount == b.ChannelCount && a.StartTime == b.StartTime && a.StopTime == b.StopTime &&
         a.Name == b.Name && a.ChannelNumbers == b.ChannelNumbers;
}

// The form of std::equal with both ends also compares lengths, so a list that is a mere beginning
// of the other is not equal to it.
bool SameDots(const std::vector<TSyncDot>& a, const std::vector<TSyncDot>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameDot);
}

bool SameModel(const TSyncDemo& a, const TSyncDemo& b) {
  return std::equal(a.Parts.begin(), a.Parts.end(), b.Parts.begin(), b.Parts.end(), SamePart) &&
         std::equal(a.Channels.begin(), a.Channels.end(), b.Channels.begin(), b.Channels.end(),
                    [](const TSyncChannel& x, const TSyncChannel& y) { return SameDots(x.Dots, y.Dots); });
}

// Compares with the last dot alone, which is enough because the flag already covers the earlier
// ones. It never turns the flag back on: frames 10, 30, 20, 40 leave it false from the third dot
// onward.
void TSyncChannel::AddDot(TSyncDot dot) {
  // A NaN frame compares false both ways, so it ends the order too.
  if (!Dots.empty() && !(Dots.back().Frame <= dot.Frame)) InFrameOrder = false;
  // The first dot has no predecessor to fail the comparison above, so a NaN there needs its own
  // test.
  if (Dots.empty() && std::isnan(dot.Frame)) InFrameOrder = false;
  Dots.push_back(std::move(dot));
}

// Starts from the first dot and drops the resulting position, so repeating the call with the same
// window gives the same dot again.
bool FindDueDot(const TSyncDemo& model, int32_t channelIndex, const TSyncDot*& dot, double from, double till) {
  std::size_t position = 0;
  return FindDueDot(model, channelIndex, dot, from, till, position);
}

// The pointer handed out refers into the channel's own vector, so it holds until that vector is
// changed. Frames 10, 20, 20, 30 with a window from 20 till 30 and position 0 give the second dot
// and position 2, then the third dot and position 3, then false, because 30 is not before till. On
// false, position stays as it was.
bool FindDueDot(const TSyncDemo& model, int32_t channelIndex, const TSyncDot*& dot, double from, double till,
                std::size_t& position) {
  if (channelIndex < 0 || static_cast<size_t>(channelIndex) >= model.Channels.size()) ListIndexError(channelIndex);
  const TSyncChannel& channel = model.Channels[static_cast<size_t>(channelIndex)];
  const std::vector<TSyncDot>& dots = channel.Dots;
  // The clamp makes a position beyond the last dot an empty search instead of an iterator past the
  // end.
  auto first = dots.begin() + static_cast<std::ptrdiff_t>(std::min(position, dots.size()));
  if (channel.InFrameOrder) {
    // In frame order the first dot (in file order) with Frame >= from is the
    // first candidate; if it is not before till, no later one is.
    first = std::lower_bound(first, dots.end(), from,
                             [](const TSyncDot& candidate, double value) { return candidate.Frame < value; });
    // The last test looks redundant after lower_bound but matters for a NaN `from`: no dot
    // compares less than it, so the search stops at its first candidate, which must be refused
    // here just as the walk below refuses it.
    if (first == dots.end() || !(first->Frame < till) || !(from <= first->Frame)) return false;
    dot = &*first;
    position = static_cast<std::size_t>(first - dots.begin()) + 1;
    return true;
  }
  // Frames out of order allow no early stop: a dot inside the window may follow one beyond till,
  // so the walk goes on to the first match or the end.
  for (auto candidate = first; candidate != dots.end(); ++candidate) {
    if (from <= candidate->Frame && candidate->Frame < till) {
      dot = &*candidate;
      position = static_cast<std::size_t>(candidate - dots.begin()) + 1;
      return true;
    }
  }
  return false;
}

// Starting at 0 means that negative stop times give 0. The argument order of std::max matters:
// with `end` first, a NaN stop time compares false and is passed over.
double ShowEndHundredths(const TSyncDemo& model) {
  double end = 0.0;
  for (const TPart& part : model.Parts) end = std::max(end, part.StopTime);
  return end;
}

// Part numbers in the message count from 1, as channel numbers do; with 4 channels, 1 to 4 pass
// while 0 and 5 throw. FindDueDot takes an index from 0, so a checked number still needs 1 taken
// off.
void ValidateChannelReferences(const TSyncDemo& model) {
  const int64_t channels = static_cast<int64_t>(model.Channels.size());
  for (size_t index = 0; index < model.Parts.size(); ++index) {
    const TPart& part = model.Parts[index];
    for (const int32_t number : part.ChannelNumbers) {
      if (number >= 1 && number <= channels) continue;
      throw platform::Error("Sync script part \"" + part.Name + "\" (part " + std::to_string(index + 1) +
                            ") refers to channel " + std::to_string(number) + ", but the script has " +
                            std::to_string(channels) + (channels == 1 ? " channel" : " channels"));
    }
  }
}

TMp3SyncTokenizer::TMp3SyncTokenizer(const std::string& fileName) {
  ConfigureSyntax();
  // A folder opens here but fails on its first read; it cannot be opened as a script either.
  std::error_code ignored;
  if (std::filesystem::is_directory(fileName, ignored)) throw platform::Error("Cannot open file " + fileName);
  // Binary mode leaves line endings untouched, so the byte offsets noted while reading match the
  // file's bytes.
  std::ifstream file(platform::PathFromUtf8(fileName), std::ios::binary);
  if (!file.is_open()) throw platform::Error("Cannot open file " + fileName);
  // Set before Read, since Where puts this name in front of the messages made during reading.
  SourceName = fileName;
  Read(file);
}

TMp3SyncTokenizer::TMp3SyncTokenizer(std::istream& stream, std::string sourceName, TSyncSource* source)
    : source_(source) {
  ConfigureSyntax();
  SourceName = std::move(sourceName);
  Read(stream);
}

// Must run before the first token is read: without '*' as a word character, a keyword such as
// "*CHANNEL" would not arrive as one word and no test on Text would match.
void TMp3SyncTokenizer::ConfigureSyntax() {
  WordChars(':', ':');
  WordChars('*', '*');
  WordChars('_', '_');
  EolSignificant = true;
  RejectNonText = true;
}

void TMp3SyncTokenizer::Read(std::istream& stream) {
  if (const auto bytes = platform::RemainingBytes(stream)) {
    // The cap at 2^62 keeps a huge unsigned size from turning negative, which would read as
    // "unknown".
    streamBytes_ = static_cast<int64_t>(std::min<uint64_t>(*bytes, uint64_t{1} << 62));
    // A 500-byte script still gets 1048576 entries and a 100 MB one gets 16777216; between those
    // bounds the limit is the size in bytes. With an unknown size this is skipped and the limit
    // stays at kMaxEntries.
    entryLimit_ = std::clamp(streamBytes_, kMinEntries, kMaxEntries);
  }
  RecordLimit = kMaxSourceBytes;
  SetStream(&stream);
  ReadBlock(true, {nullptr, "*CHANNELS, *PARTS"}, [this] {
    bool known = false;
    if (Text == "*CHANNELS") {
      ReadChannels();
      known = true;
    }
    // Tested after the channels block, on the Text it left: this is how a
    // "*PARTS" that ended the channels block gets read.
    if (Text == "*PARTS") {
      ReadParts();
      known = true;
    }
    return known;
  });
  // The top level stops at a "}" that closes no block: the rest is kept as text.
  RecordRest();
  // Drops the pointer because the stream belongs to the caller, or is a local of the file
  // constructor, and may be gone once construction ends.
  SetStream(nullptr);
  KeepOriginal();
  // Added directly, not through AddWarning, which would just count it as left out. With 60
  // reported problems the list holds 50 entries plus this one, which says 10 more.
  if (warningsLeftOut_ > 0) {
    const int32_t line = LineNumber + 1;  // the file's end: after every other warning
    Warnings.push_back({line, (SourceName.empty() ? std::string("the script") : SourceName) + ": " +
                                  std::to_string(warningsLeftOut_) + " more problems are not listed"});
  }
}

std::string TMp3SyncTokenizer::Where(int32_t line) const {
  return (SourceName.empty() ? "line " : SourceName + ":") + std::to_string(line) + ": ";
}

// Runs after RecordRest, so the text includes what follows a stray "}". The shared pointer lets
// the bytes outlive the reader.
void TMp3SyncTokenizer::KeepOriginal() {
  auto original = std::make_shared<TSyncOriginal>();
  original->Text = std::move(Recorded);
  original->Whole = RecordedAll;
  Recorded.clear();
  Original = std::move(original);
}

// Takes the span of the current token, so it must be called right after the field's argument is
// read. For a repeated field the count rises and the last span wins.
void TMp3SyncTokenizer::NoteField(TFieldSource& field) const {
  ++field.Count;
  field.Span = {static_cast<size_t>(TokenStart), static_cast<size_t>(TokenEnd)};
}

// A closed block ends just past its "}", which is still the current token here; one cut short ends
// where reading stopped.
void TMp3SyncTokenizer::EndEntry(TEntrySource& entry, bool closed) const {
  entry.Closed = closed;
  entry.Block.End = static_cast<size_t>(closed ? TokenEnd : BytesRead);
}

// Marks the innermost open entry as depending on something outside its own text, such as an
// earlier number; at the top level there is no entry to mark.
void TMp3SyncTokenizer::ReadFromContext() {
  if (TEntrySource* entry = OpenEntry()) entry->FromContext = true;
}

// The block lives in this call's frame and blocks_ holds its address until the pop at the end.
// Depth is 0 until the block's own "{", so an ordinary block sits at depth 1 and the top level at
// 0.
template <typename Keywords>
bool TMp3SyncTokenizer::ReadBlock(bool topLevel, TBlock block, Keywords keywords) {
  blocks_.push_back(&block);
  int64_t depth = 0;
  bool closed = false;
  for (;;) {
    if (NextToken() == tkEnd) {
      NoteEnd(block, depth);
      break;
    }
    // Reached one token after a "}" at depth 0 took the depth to -1; that token has been read and
    // is given up.
    if (depth < 0) break;
    if (topLevel && depth == 0 && TokenKind == tkWord) block.Word = Text;
    // The keyword tests run at whatever depth the token stands, while strays are noted just at the
    // block's own level. A known word inside an unknown nested block is therefore still acted on,
    // but unknown words there stay silent.
    if (!keywords() && depth == (topLevel ? 0 : 1)) NoteStray(block);
    // Tested after the keyword's action, on the token it left: in "*FRAME }" the brace found in
    // place of the number still closes the dot.
    if (Symbol == "{") {
      if (depth == 0) block.OpenedOn = LineNumber + 1;
      ++depth;
    } else if (Symbol == "}") {
      if (depth == 1 && !topLevel) {
        // Without this the enclosing ReadBlock, which tests Symbol when the inner reader returns,
        // would count the same brace and close itself too.
        Symbol.clear();
        closed = true;
        break;
      }
      if (depth == 0) ReadFromContext();
      if (depth == 0)
        Warn(LineNumber + 1, topLevel ? "\"}\" closes no block; the rest of the file is not read"
                                      : std::string("\"}\" comes before the block of ") + block.Keyword +
                                            " opened; it ends " + block.Keyword + " and the token after it is lost");
      --depth;
    }
  }
  blocks_.pop_back();
  return closed;
}

namespace {

// Default stream formatting gives six significant digits, so 1234567 shows as 1.23457e+06; this
// text is for messages only.
std::string NumberText(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// The current token, as a warning names it.
std::string Found(const TStreamTokenizer& reader) {
  constexpr size_t kShown = 40;
  switch (reader.TokenKind) {
    case tkEnd:
      return "the end of the file";
    case tkEndOfLine:
      return "a line break";
    case tkNumber:
      return "the number " + NumberText(reader.Number);
    case tkWord:
    case tkString:
      return "\"" + (reader.Text.size() > kShown ? reader.Text.substr(0, kShown) + "..." : reader.Text) + "\"";
    default:
      return "\"" + reader.Symbol + "\"";
  }
}

std::string BlockName(const char* keyword) {
  return keyword == nullptr ? std::string("the top level") : std::string("the ") + keyword + " block";
}

}  // namespace

// A token the block has no use for: line breaks and braces are its layout.
void TMp3SyncTokenizer::NoteStray(TBlock& block) {
  if (TokenKind == tkEndOfLine || Symbol == "{" || Symbol == "}") return;
  const std::string where = BlockName(block.Keyword);
  if (TokenKind == tkWord)
    Warn(LineNumber + 1, Found(*this) + " is no keyword of " + where + " (known: " + block.Known + "); skipped");
  else
    Warn(LineNumber + 1, Found(*this) + " does not belong in " + where + "; skipped");
}

void TMp3SyncTokenizer::NoteEnd(const TBlock& block, int64_t depth) {
  // At depth 0 the block's "{" has not come yet, so there is no opening line to name; the
  // enclosing reader reports instead.
  if (depth < 1) return;
  // Readers end from the innermost out: the outermost open block is said last.
  const std::string name = block.Keyword != nullptr ? std::string("the ") + block.Keyword + " block"
                           : block.Word.empty()     ? std::string("a block")
                                                    : "the " + block.Word + " block";
  Unfinished = "ends inside " + name + " opened on line " + std::to_string(block.OpenedOn);
}

// The first problem is kept separately for the innermost open entry. Within a part, the part's
// first problem is held back until ReadPart knows the name; elsewhere the innermost block's flag
// lets one through. The top level is a single block, so it gives one such warning for the whole
// script.
void TMp3SyncTokenizer::Warn(int32_t line, const std::string& what) {
  if (TEntrySource* entry = OpenEntry(); entry != nullptr && entry->Problem.empty()) entry->Problem = Where(line) + what;
  if (partProblem_.Reading) {
    if (partProblem_.What.empty()) partProblem_ = {true, line, what};
    return;
  }
  if (!blocks_.empty()) {
    if (blocks_.back()->Warned) return;
    blocks_.back()->Warned = true;
  }
  AddWarning(line, what);
}

void TMp3SyncTokenizer::AddWarning(int32_t line, std::string what) {
  if (Warnings.size() >= kMaxWarnings) {
    ++warningsLeftOut_;
    return;
  }
  Warnings.push_back({line, Where(line) + what});
}

// The line is taken before the read, so the warning names the keyword's line even if the read
// moves on.
double TMp3SyncTokenizer::NumberAfter(const char* keyword) {
  const int32_t line = LineNumber + 1;
  const double value = ReadNumber();
  CheckArgument(keyword, line, TokenKind == tkNumber);
  return value;
}

int32_t TMp3SyncTokenizer::IntegerAfter(const char* keyword) {
  const int32_t line = LineNumber + 1;
  const int32_t value = ReadInteger();
  CheckArgument(keyword, line, TokenKind == tkNumber);
  return value;
}

void TMp3SyncTokenizer::CheckArgument(const char* keyword, int32_t line, bool wanted) {
  if (wanted) return;
  ReadFromContext();
  Warn(line, std::string(keyword) + " is followed by " + Found(*this) + ", not a number; it takes the last number read (" +
                 NumberText(Number) + ")");
}

// The list's CloseAt is the start of the token that ended it: the "}", or the "*PARTS" word
// standing in for a missing one.
void TMp3SyncTokenizer::ReadChannels() {
  TListSource list;
  list.Block.Begin = static_cast<size_t>(TokenStart);
  const bool closed = ReadBlock(false, {"*CHANNELS", "*CHANNEL"}, [this] {
    bool known = false;
    if (Text == "*CHANNEL") {
      ReadChannel();
      known = true;
    }
    if (Text == "*PARTS") {
      // Closes one level per pass until the block ends; the word is read again each time.
      PushBack();
      Symbol = "}";
      known = true;
    }
    return known;
  });
  list.Block.End = static_cast<size_t>(closed ? TokenEnd : BytesRead);
  list.CloseAt = static_cast<size_t>(TokenKind == tkEnd ? BytesRead : TokenStart);
  if (source_ != nullptr) source_->ChannelLists.push_back(list);
}

void TMp3SyncTokenizer::ReadChannel() {
  TChannelSource source;
  source.Block.Begin = static_cast<size_t>(TokenStart);
  source.Line = LineNumber + 1;
  // Appended before the block is read, because ReadDot adds its dots to the last channel. Channel
  // blocks do not nest, so Origin matches the order in which sources are pushed below.
  SyncModel.Channels.emplace_back();
  SyncModel.Channels.back().Origin = static_cast<int32_t>(SyncModel.Channels.size() - 1);
  // The pointer is to a local, so it must be popped before this method returns.
  open_.push_back(&source);
  const bool closed = ReadBlock(false, {"*CHANNEL", "*DOT"}, [this] {
    if (Text != "*DOT") return false;
    ReadDot();
    return true;
  });
  open_.pop_back();
  EndEntry(source, closed);
  source.CloseAt = static_cast<size_t>(closed ? TokenStart : BytesRead);
  if (source_ != nullptr) source_->Channels.push_back(std::move(source));
}

void TMp3SyncTokenizer::ReadDot() {
  TSyncDot dot;
  TDotSource source;
  source.Block.Begin = static_cast<size_t>(TokenStart);
  source.Line = LineNumber + 1;
  open_.push_back(&source);
  dotSource_ = &source;
  const bool closed = ReadBlock(false, {"*DOT", "*FRAME, *QUANTITY, *VALUE"}, [this, &dot] {
    bool known = false;
    if (Text == "*FRAME") {
      ReadFrame(dot);
      known = true;
    }
    if (Text == "*QUANTITY") {
      ReadQuantity(dot);
      known = true;
    }
    if (Text == "*VALUE") {
      ReadValue(dot);
      known = true;
    }
    return known;
  });
  dotSource_ = nullptr;
  open_.pop_back();
  EndEntry(source, closed);
  // A dot block is only read inside a channel block, which made its channel first.
  if (SyncModel.Channels.empty()) return;
  // Numbered at the same point where its source is pushed, so Origin is the index in
  // source_->Dots.
  dot.Origin = dotsRead_++;
  if (source_ != nullptr) source_->Dots.push_back(std::move(source));
  SyncModel.Channels.back().AddDot(std::move(dot));
}

void TMp3SyncTokenizer::ReadFrame(TSyncDot& dot) {
  dot.Frame = NumberAfter("*FRAME");
  NoteField(dotSource_->Frame);
}

void TMp3SyncTokenizer::ReadQuantity(TSyncDot& dot) {
  const int32_t n = IntegerAfter("*QUANTITY");
  NoteField(dotSource_->Quantity);
  // Must come before the resize, so that a refused count allocates nothing. The dot's present
  // Quantity is handed in as already counted, so a repeated *QUANTITY is not charged twice.
  Budget(dot.Quantity, std::max(n, 0), "*QUANTITY");
  dot.SetQuantity(n);
}

void TMp3SyncTokenizer::ReadValue(TSyncDot& dot) {
  const int32_t line = LineNumber + 1;
  const int32_t position = IntegerAfter("*VALUE");
  // Both numbers are read before the position is checked, so an ignored position does not leave
  // its value behind as a stray token.
  const int32_t value = IntegerAfter("*VALUE");
  // After *QUANTITY 2, "*VALUE 2 70" stores 70 in Values[1]. A *VALUE ahead of its *QUANTITY meets
  // a count of 0 and is ignored.
  if (position < 1 || position > dot.Quantity) {
    IgnoredPosition("*VALUE", position, dot.Quantity);
    Warn(line, "*VALUE position " + std::to_string(position) + " is outside 1 to " + std::to_string(dot.Quantity) +
                   " (the dot's *QUANTITY); ignored");
    return;
  }
  dot.Values[static_cast<size_t>(position - 1)] = static_cast<float>(value);
  if (source_ != nullptr)
    dotSource_->Values.push_back({position, {static_cast<size_t>(TokenStart), static_cast<size_t>(TokenEnd)}});
}

void TMp3SyncTokenizer::ReadParts() {
  TListSource list;
  list.Block.Begin = static_cast<size_t>(TokenStart);
  const bool closed = ReadBlock(false, {"*PARTS", "*PART"}, [this] {
    if (Text != "*PART") return false;
    ReadPart();
    return true;
  });
  list.Block.End = static_cast<size_t>(closed ? TokenEnd : BytesRead);
  list.CloseAt = static_cast<size_t>(TokenKind == tkEnd ? BytesRead : TokenStart);
  if (source_ != nullptr) source_->PartLists.push_back(list);
}

void TMp3SyncTokenizer::ReadPart() {
  TPart part;
  part.Line = LineNumber + 1;
  // From here until the reset below, Warn stores the part's first problem instead of listing it,
  // since *NAME may come after the mistake.
  partProblem_ = {true, 0, {}};
  TPartSource source;
  source.Block.Begin = static_cast<size_t>(TokenStart);
  source.Line = part.Line;
  open_.push_back(&source);
  partSource_ = &source;
  const bool closed = ReadBlock(false, {"*PART", "*NAME, *START, *STOP, *CHANNELS"}, [this, &part] {
    bool known = false;
    if (Text == "*START") {
      part.StartTime = NumberAfter("*START");
      NoteField(partSource_->Start);
      known = true;
    }
    if (Text == "*STOP") {
      part.StopTime = NumberAfter("*STOP");
      NoteField(partSource_->Stop);
      known = true;
    }
    if (Text == "*NAME") {
      ReadName(part);
      known = true;
    }
    if (Text == "*CHANNELS") {
      // Taken before the nested read moves TokenStart on. NoteField then counts the field but
      // records just the last token, so the span is overwritten with the whole block, keyword
      // included.
      const auto begin = static_cast<size_t>(TokenStart);
      const bool closedChannels = ReadPartChannels(part);
      NoteField(partSource_->Channels);
      partSource_->Channels.Span = {begin, static_cast<size_t>(closedChannels ? TokenEnd : BytesRead)};
      known = true;
    }
    return known;
  });
  partSource_ = nullptr;
  open_.pop_back();
  EndEntry(source, closed);
  part.Origin = partsRead_++;
  if (source_ != nullptr) source_->Parts.push_back(std::move(source));
  const TPartProblem problem = std::move(partProblem_);
  partProblem_ = {};
  if (!problem.What.empty()) {
    // The part is not in the model yet, so its number counted from 1 is the present size plus 1.
    const std::string label = part.Name.empty()
                                  ? "part " + std::to_string(SyncModel.Parts.size() + 1) + " (no name)"
                                  : "part \"" + part.Name + "\"";
    AddWarning(problem.Line, label + ": " + problem.What);
  }
  SyncModel.Parts.push_back(std::move(part));
}

void TMp3SyncTokenizer::ReadName(TPart& part) {
  const int32_t line = LineNumber + 1;
  part.Name = ReadText();
  NoteField(partSource_->Name);
  // The mark is set before Found and Warn describe the token that stood where the name should be.
  if (TokenKind != tkWord && TokenKind != tkString) ReadFromContext();
  if (TokenKind != tkWord && TokenKind != tkString)
    Warn(line, "*NAME is followed by " + Found(*this) + ", not a name; the part has no name");
}

bool TMp3SyncTokenizer::ReadPartChannels(TPart& part) {
  return ReadBlock(false, {"*CHANNELS", "*QUANTITY, *CHANNEL"}, [this, &part] {
    bool known = false;
    if (Text == "*QUANTITY") {
      ReadChannelCount(part);
      known = true;
    }
    if (Text == "*CHANNEL") {
      ReadChannelReference(part);
      known = true;
    }
    return known;
  });
}

// Channel references draw on the same budget as dot values; as with dots, the check comes before
// the resize.
void TMp3SyncTokenizer::ReadChannelCount(TPart& part) {
  const int32_t n = IntegerAfter("*QUANTITY");
  Budget(part.ChannelCount, std::max(n, 0), "*QUANTITY");
  part.SetChannelCount(n);
}

void TMp3SyncTokenizer::ReadChannelReference(TPart& part) {
  const int32_t line = LineNumber + 1;
  const int32_t position = IntegerAfter("*CHANNEL");
  const int32_t number = IntegerAfter("*CHANNEL");
  if (position < 1 || position > part.ChannelCount) {
    IgnoredPosition("*CHANNEL", position, part.ChannelCount);
    Warn(line, "*CHANNEL position " + std::to_string(position) + " is outside 1 to " +
                   std::to_string(part.ChannelCount) + " (the part's *QUANTITY); ignored");
    return;
  }
  // Stores the number as written, even when no such channel exists; ValidateChannelReferences is
  // what checks it, once the channels are known.
  part.ChannelNumbers[static_cast<size_t>(position - 1)] = number;
}

// Replaces `from` entries by `to` in the running total: with 100 counted, a change from 10 to 4
// gives 94. The sum is in 64 bits, so two 32-bit counts cannot overflow it, and entries_ changes
// only when the new total is accepted.
void TMp3SyncTokenizer::Budget(int64_t from, int64_t to, const char* keyword) {
  const int64_t total = entries_ - from + to;
  if (total > entryLimit_) {
    const std::string source =
        streamBytes_ < 0 ? "one script" : "a script of " + std::to_string(streamBytes_) + " bytes";
    Fail(std::string(keyword) + " " + std::to_string(to) + " refused: the values and channel references would pass " +
         std::to_string(entryLimit_) + ", the limit for " + source);
  }
  entries_ = total;
}

}  // namespace moxa::sync
