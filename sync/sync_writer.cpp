/*
 * Turns a script model back into text, changing the text it was read from just where the two
 * differ. WriteSyncScript reads that text again, so that model and byte spans come from one pass,
 * and TLayoutWriter compares the models and collects edits whose offsets all refer to the
 * unchanged text. Apply splices the edits in one sweep, and the result counts only when reading it
 * gives the model again; otherwise the script is written in the standard layout. One TTexts serves
 * both routes and remembers the numbers and names that have no exact text.
 */
#include "sync/sync_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <sstream>

#include "platform/error.h"

namespace moxa::sync {
namespace {

// Bounds the search in NumberText. 1e-20 prints as zeros at every count up to this one, so it gets
// no text.
constexpr int kMaxDecimals = 17;

// The tokenizer's whitespace: every byte up to the space.
bool IsSpace(char c) { return static_cast<unsigned char>(c) <= 32; }

// Replaces [Begin, End) of the text with Text (an insertion when both are equal).
struct TEdit {
  // Offsets into the whole text, also when Apply is asked for just a slice of it.
  std::size_t Begin = 0;
  std::size_t End = 0;
  std::string Text;
};

// Applies edits sorted by Begin that do not overlap; none when they do.
std::optional<std::string> Apply(const std::string& text, std::size_t base, std::size_t end, std::vector<TEdit> edits) {
  // Stable, so insertions at one offset come out in the order they were pushed. With an empty text
  // the new *CHANNELS and *PARTS blocks both go in at 0, and the channels, pushed first, stay
  // first.
  std::stable_sort(edits.begin(), edits.end(), [](const TEdit& a, const TEdit& b) { return a.Begin < b.Begin; });
  std::string out;
  std::size_t at = base;
  for (const TEdit& edit : edits) {
    // One bad edit gives up the whole result rather than returning text that is partly changed.
    // Edits may touch: [3, 5) followed by an insertion at 5 passes.
    if (edit.Begin < at || edit.End < edit.Begin || edit.End > end) return std::nullopt;
    out.append(text, at, edit.Begin - at);
    out += edit.Text;
    at = edit.End;
  }
  out.append(text, at, end - at);
  return out;
}

// The text must be one number token and nothing more, and the comparison is exact, without
// tolerance. Number is looked at after the end token was read, so this relies on that token
// leaving it alone.
bool ReadsAsNumber(const std::string& text, double value) {
  std::istringstream in(text);
  TStreamTokenizer tokens;
  tokens.SetStream(&in);
  if (tokens.NextToken() != tkNumber || tokens.NextToken() != tkEnd) return false;
  return tokens.Number == value;
}

std::string IntegerText(int64_t value) { return std::to_string(value); }

// A value as a whole number in 32 bits whose float is the value.
std::optional<std::string> ValueText(float value) {
  if (!std::isfinite(value)) return std::nullopt;
  // Clamping keeps the cast to an integer defined for huge values and lets the float 2147483648
  // through: it becomes 2147483647, whose nearest float is 2147483648 again. 3e9 clamps to the
  // same number, differs from it as a float and has no text.
  const double clamped = std::clamp(static_cast<double>(value), -2147483648.0, 2147483647.0);
  const auto whole = static_cast<int64_t>(std::nearbyint(clamped));
  // Refuses fractions as well: 2.5 rounds to 2, which is not 2.5.
  if (static_cast<float>(whole) != value) return std::nullopt;
  return IntegerText(whole);
}

// Takes an unsigned byte because a plain char may be negative from 128 up, and the test for 160
// and above would then fail.
bool IsWordStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 160 || c == ':' || c == '*' || c == '_';
}

// Digits, points and hyphens count from the second byte on, so a1.5 is a word while 1a has to be
// quoted.
bool IsWordRest(unsigned char c) { return IsWordStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// A name as a word when it is one, else quoted.
std::optional<std::string> NameText(const std::string& name) {
  // The test for an empty name comes first because name[0] and begin() + 1 need at least one
  // character. An empty name ends up as a pair of quotes.
  const bool word = !name.empty() && IsWordStart(static_cast<unsigned char>(name[0])) &&
                    std::all_of(name.begin() + 1, name.end(), [](char c) { return IsWordRest(static_cast<unsigned char>(c)); });
  if (word) return name;
  if (name.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  // Double quotes are preferred; a name that holds one goes into single quotes, and a name with
  // both has no text, as nothing here escapes a quote.
  for (const char quote : {'"', '\''}) {
    if (name.find(quote) == std::string::npos) return quote + name + quote;
  }
  return std::nullopt;
}

// Texts for the model's numbers; a number that has none is written as near
// as it goes and remembered, so the caller can say so.
class TTexts {
 public:
  std::string Frame(double value) {
    if (auto text = NumberText(value)) return *text;
    Fail("the time " + Near(value) + " has no decimal text that reads back to it");
    // An infinity or a NaN would print as letters, which is no number token, so 0 stands in for
    // it.
    return std::isfinite(value) ? Near(value) : "0";
  }
  std::string Value(float value) {
    if (auto text = ValueText(value)) return *text;
    Fail("the value " + Near(value) + " is no whole number of 32 bits");
    return "0";
  }
  std::string Name(const std::string& name) {
    if (auto text = NameText(name)) return *text;
    Fail("the name \"" + name + "\" cannot be written (it holds both quotes or a line break)");
    return "\"\"";
  }
  const std::vector<std::string>& Failures() const { return failures_; }

 private:
  static std::string Near(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
  }
  void Fail(std::string what) {
    // The same number can be asked for more than once, for instance by the layout route and then
    // by the standard one, and should be reported once.
    if (std::find(failures_.begin(), failures_.end(), what) == failures_.end()) failures_.push_back(std::move(what));
  }
  std::vector<std::string> failures_;
};

// Positions in the text count from 1. Frame 12.5, Quantity 2 and Values 3 and 0 give: *DOT {
// *FRAME 12.5 *QUANTITY 2 *VALUE 1 3 *VALUE 2 0 }
std::string StandardDot(const TSyncDot& dot, TTexts& texts) {
  std::string text = "*DOT { *FRAME " + texts.Frame(dot.Frame) + " *QUANTITY " + IntegerText(dot.Quantity);
  for (std::size_t i = 0; i < dot.Values.size(); ++i)
    text += " *VALUE " + IntegerText(static_cast<int64_t>(i) + 1) + " " + texts.Value(dot.Values[i]);
  return text + " }";
}

std::string StandardPartChannels(const TPart& part) {
  std::string text = "*CHANNELS { *QUANTITY " + IntegerText(part.ChannelCount);
  for (std::size_t i = 0; i < part.ChannelNumbers.size(); ++i)
    text += " *CHANNEL " + IntegerText(static_cast<int64_t>(i) + 1) + " " + IntegerText(part.ChannelNumbers[i]);
  return text + " }";
}

std::string StandardPart(const TPart& part, TTexts& texts) {
  std::string text = "*PART { *NAME " + texts.Name(part.Name) + " *START " + texts.Frame(part.StartTime) + " *STOP " +
                     texts.Frame(part.StopTime);
  // A count of 0 is expressed by leaving the block out, which PatchPartChannels does too.
  if (part.ChannelCount > 0) text += " " + StandardPartChannels(part);
  return text + " }";
}

// `lead` comes before each entry: a line break and an indent, or a space.
std::string StandardChannel(const TSyncChannel& channel, const std::string& lead, const std::string& unit,
                            TTexts& texts) {
  // A lead with a line break puts every dot on its own line, one unit deeper than the channel.
  // With a lead of line break and tab and a unit of one tab, dots get two tabs and the closing
  // brace one. The lead before *CHANNEL itself is left to the caller.
  const bool lines = lead.find('\n') != std::string::npos || lead.find('\r') != std::string::npos;
  std::string text = "*CHANNEL {";
  for (const TSyncDot& dot : channel.Dots) text += (lines ? lead + unit : std::string(" ")) + StandardDot(dot, texts);
  return text + (lines ? lead : std::string(" ")) + "}";
}

// Both blocks are written even when the model has no channels or parts.
std::string StandardScript(const TSyncDemo& model, TTexts& texts) {
  std::string text = "*CHANNELS {\n";
  for (const TSyncChannel& channel : model.Channels) text += "\t" + StandardChannel(channel, "\n\t", "\t", texts) + "\n";
  text += "}\n*PARTS {\n";
  for (const TPart& part : model.Parts) text += "\t" + StandardPart(part, texts) + "\n";
  return text + "}\n";
}

// Gives `at` itself when no whitespace stands before it, and 0 when there is nothing else before
// it.
std::size_t LeadBegin(const std::string& text, std::size_t at) {
  while (at > 0 && IsSpace(text[at - 1])) --at;
  return at;
}

// The spacing before an entry at `at` that a new entry next to it copies:
// from the last line break on, or the spaces; a space when there are none.
std::string LeadBefore(const std::string& text, std::size_t at) {
  const std::size_t begin = LeadBegin(text, at);
  std::string run = text.substr(begin, at - begin);
  std::size_t from = run.find_last_of('\n');
  // Keeps a carriage return with its line feed, so copied spacing has the line ends of its
  // surroundings. Because the copy starts at the last break, a blank line above the entry is not
  // repeated.
  if (from != std::string::npos && from > 0 && run[from - 1] == '\r') --from;
  if (from == std::string::npos) from = run.find_last_of('\r');
  if (from != std::string::npos) return run.substr(from);
  return run.empty() ? std::string(" ") : run;
}

// The indent of the line holding `at`.
std::string IndentAt(const std::string& text, std::size_t at) {
  std::size_t begin = at;
  while (begin > 0 && text[begin - 1] != '\n' && text[begin - 1] != '\r') --begin;
  // Stops at `at`, and at the first byte that is neither space nor tab, so an entry standing
  // behind other text on its line gets the indent of that line.
  std::size_t end = begin;
  while (end < at && (text[end] == ' ' || text[end] == '\t')) ++end;
  return text.substr(begin, end - begin);
}

// One level of indent in this text's style: a tab, or the fewest spaces a
// line starts with.
std::string IndentUnit(const std::string& text) {
  // One line that starts with a tab decides for the whole text, before any spaces are counted.
  if (text.find("\n\t") != std::string::npos) return "\t";
  std::size_t fewest = 0;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    // At the end of the text the search finds nothing and gives npos; the smaller of that and the
    // size keeps the count right.
    const std::size_t end = std::min(text.find_first_not_of(' ', at + 1), text.size());
    const std::size_t spaces = end - (at + 1);
    // Lines without indent are passed over, or the result would be 0. Lines starting with 4, 2 and
    // 0 spaces give a unit of 2. The first line is never measured, as counting starts behind a
    // line feed.
    if (spaces > 0 && (fewest == 0 || spaces < fewest)) fewest = spaces;
  }
  return fewest > 0 ? std::string(fewest, ' ') : std::string("\t");
}

// Entries inside a block: a new one at its end goes after its last
// non-space text, on a line of its own when the block spans lines.
struct TBlockEnd {
  std::size_t InsertAt = 0;
  std::string Lead;
};

TBlockEnd EndOfBlock(const std::string& text, std::size_t blockBegin, std::size_t closeAt) {
  TBlockEnd end;
  // Stepping back over the spacing leaves that spacing in front of the closing brace. In "*CHANNEL
  // { }" the brace is at 11 and the insertion goes to 10, so a dot added with a one-space lead
  // still has a space behind it.
  end.InsertAt = std::max(LeadBegin(text, closeAt), std::min(blockBegin, closeAt));
  // Without a line break the search gives npos, which is not below closeAt, so the block counts as
  // a single line.
  const bool lines = text.find_first_of("\r\n", blockBegin) < closeAt;
  end.Lead = lines ? "\n" + IndentAt(text, blockBegin) + IndentUnit(text) : std::string(" ");
  return end;
}

// A list of entries in the text (the dots of a channel, the parts) made the
// model's list: kept entries stay in their places, dropped ones go with
// their leading spacing, new ones go after the kept one before them.
struct TListItem {
  int Slot = -1;                    // the entry of the text it stands in, or -1 for a new one
  std::optional<std::string> Text;  // none: the slot's text stays
};

std::string Joined(const std::string& lead, const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += lead + text;
  return joined;
}

// Needs slots in text order and items whose slots rise, which MatchSlots provides; a new item must
// carry a text. For slots A, B, C and items A, changed B, new N, C, the edits are a replacement of
// B and an insertion at B's end with the spacing that stands before B; A and C get none.
void ComposeList(const std::string& text, const std::vector<TSpan>& slots, const TBlockEnd& end,
                 const std::vector<TListItem>& items, std::vector<TEdit>& edits) {
  std::vector<bool> kept(slots.size(), false);
  for (const TListItem& item : items)
    if (item.Slot >= 0) kept[static_cast<std::size_t>(item.Slot)] = true;
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    if (kept[slot]) continue;
    const std::size_t begin = LeadBegin(text, slots[slot].Begin);
    // Taking out an entry with its leading spacing can bring two tokens together. When the bytes
    // left on both sides are not spaces, one space is put between them.
    const bool joins = begin > 0 && slots[slot].End < text.size() && !IsSpace(text[begin - 1]) &&
                       !IsSpace(text[slots[slot].End]);
    edits.push_back({begin, slots[slot].End, joins ? " " : ""});
  }
  // New entries before the first kept one, and after each kept one.
  std::vector<std::string> pending;
  // The last kept slot passed so far; -1 until there is one. Waiting new entries are placed behind
  // it.
  int anchor = -1;
  auto flush = [&](std::size_t at, const std::string& lead) {
    if (!pending.empty()) edits.push_back({at, at, Joined(lead, pending)});
    pending.clear();
  };
  for (const TListItem& item : items) {
    if (item.Slot < 0) {
      pending.push_back(*item.Text);
      continue;
    }
    const TSpan& slot = slots[static_cast<std::size_t>(item.Slot)];
    // New entries ahead of the first kept one go in before its spacing, with a copy of that
    // spacing, so the kept entry still has its own line break and indent.
    if (anchor < 0)
      flush(LeadBegin(text, slot.Begin), LeadBefore(text, slot.Begin));
    else
      flush(slots[static_cast<std::size_t>(anchor)].End, LeadBefore(text, slots[static_cast<std::size_t>(anchor)].Begin));
    if (item.Text) edits.push_back({slot.Begin, slot.End, *item.Text});
    anchor = item.Slot;
  }
  // Places what is still waiting after the last item. When no slot was kept, the new entries go to
  // the end of the block and copy the spacing of the first old entry, if there was one.
  if (anchor >= 0)
    flush(slots[static_cast<std::size_t>(anchor)].End, LeadBefore(text, slots[static_cast<std::size_t>(anchor)].Begin));
  else
    flush(end.InsertAt, slots.empty() ? end.Lead : LeadBefore(text, slots.front().Begin));
}

// Slots matched in order: an item takes the slot of its origin when that
// comes after the slot taken before it; the rest are new.
template <typename Entry>
std::vector<int> MatchSlots(const std::vector<Entry>& entries, const std::vector<int32_t>& slotOrigins) {
  // The binary search needs slotOrigins in rising order. Origins 4, 5, 7 in the text and 5, 4, 7,
  // -1 in the model give slots 1, -1, 2, -1: the 4 comes too late to keep its place. A second copy
  // of an origin is likewise new, but it still has its Origin, so its text can be made from the
  // old entry.
  std::vector<int> slots(entries.size(), -1);
  int last = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto found = std::lower_bound(slotOrigins.begin(), slotOrigins.end(), entries[i].Origin);
    if (found == slotOrigins.end() || *found != entries[i].Origin) continue;
    const int slot = static_cast<int>(found - slotOrigins.begin());
    if (slot <= last) continue;
    slots[i] = slot;
    last = slot;
  }
  return slots;
}

// A script read again for its source: the model as read and where each
// entry stands in the text.
struct TAsRead {
  // A reference into the TSyncOriginal, which therefore has to outlive this.
  const std::string& Text;
  TSyncDemo Model;
  TSyncSource Source;
};

std::optional<TAsRead> ReadAgain(const TSyncOriginal& original, const std::string& sourceName) {
  try {
    std::istringstream in(original.Text);
    TAsRead read{original.Text, {}, {}};
    TMp3SyncTokenizer reader(in, sourceName, &read.Source);
    read.Model = std::move(reader.SyncModel);
    return read;
  } catch (const platform::Error&) {
    return std::nullopt;  // read once already, so not to be expected
  }
}

// Holds references to the model, the text as read and the texts, so these must outlive it. Compose
// adds to edits_ and dropped_ without clearing them, so it is meant for one call per object, and
// Dropped is complete once it has run.
class TLayoutWriter {
 public:
  TLayoutWriter(const TSyncDemo& model, const TAsRead& original, std::string sourceName, TTexts& texts)
      : model_(model), original_(original), source_(original.Source), text_(original.Text),
        name_(std::move(sourceName)), texts_(texts) {
    // Indexes the read dots by Origin across all channels, so a dot moved to another channel still
    // finds the one it came from.
    for (const TSyncChannel& channel : original_.Model.Channels)
      for (const TSyncDot& dot : channel.Dots)
        if (dot.Origin >= 0 && static_cast<std::size_t>(dot.Origin) < source_.Dots.size()) readDots_[dot.Origin] = &dot;
  }

  std::optional<std::string> Compose() {
    // Channels are paired by index, not by Origin. No edit removes channels the text has beyond
    // the model's; whether the result stands is left to the check in ReadsBackTo.
    for (std::size_t i = 0; i < model_.Channels.size() && i < source_.Channels.size(); ++i) Channel(i);
    NewChannels();
    Parts();
    return Apply(text_, 0, text_.size(), edits_);
  }

  std::vector<std::string>& Dropped() { return dropped_; }

 private:
  // The text of the entry read at `span`, as the model now holds it.
  std::string Slice(const TSpan& span) const { return text_.substr(span.Begin, span.End - span.Begin); }

  void Rewritten(const TEntrySource& source, const char* keyword, const std::string& text) {
    // Called for an entry that is not Reusable. One that is closed and has no recorded problem
    // must have read something from its surroundings, so these three cases cover it.
    const std::string why = !source.Problem.empty() ? source.Problem
                            : source.Closed         ? Where(source.Line) + keyword + " read something from elsewhere"
                                                    : Where(source.Line) + "the " + keyword + " block is not closed";
    dropped_.push_back(why + "; saved as: " + text);
  }

  std::string Where(int32_t line) const { return (name_.empty() ? "line " : name_ + ":") + std::to_string(line) + ": "; }

  // A dot's text from the read dot `origin` with its numbers changed; none
  // when that text cannot be changed to it.
  std::optional<std::string> PatchDot(int32_t origin, const TSyncDot& dot) {
    // The origin may be that of a neighbour or -1 for a dot that was never read; both kinds of
    // call come from NewEntryText.
    if (origin < 0 || static_cast<std::size_t>(origin) >= source_.Dots.size() || readDots_.count(origin) == 0)
      return std::nullopt;
    const TDotSource& source = source_.Dots[static_cast<std::size_t>(origin)];
    const TSyncDot& read = *readDots_.at(origin);
    // A changed Quantity is not patched, since *VALUE entries would have to be added or removed.
    // The loop over the values relies on equal Quantity meaning lists of equal length.
    if (!source.Reusable() || read.Quantity != dot.Quantity) return std::nullopt;
    std::vector<TEdit> edits;
    if (read.Frame != dot.Frame) {
      // With two *FRAME numbers, or none, there is no single place to change.
      if (!source.Frame.Single()) return std::nullopt;
      edits.push_back({source.Frame.Span.Begin, source.Frame.Span.End, texts_.Frame(dot.Frame)});
    }
    for (std::size_t i = 0; i < dot.Values.size(); ++i) {
      if (read.Values[i] == dot.Values[i]) continue;
      const int32_t position = static_cast<int32_t>(i) + 1;
      const TSpan* span = nullptr;
      int count = 0;
      // Looks for the one *VALUE of this position. Going from values 3, 5 to 3, 9 changes the
      // number at position 2 alone; a position that is missing or given twice ends the attempt.
      for (const auto& [at, where] : source.Values)
        if (at == position) ++count, span = &where;
      if (count != 1) return std::nullopt;
      edits.push_back({span->Begin, span->End, texts_.Value(dot.Values[i])});
    }
    // Returns just the dot's block, with its spacing and the words the reader skips carried along.
    // The edits may be in any order, as Apply sorts them.
    return Apply(text_, source.Block.Begin, source.Block.End, std::move(edits));
  }

  std::optional<std::string> PatchPart(int32_t origin, const TPart& part) {
    if (origin < 0 || static_cast<std::size_t>(origin) >= source_.Parts.size() ||
        static_cast<std::size_t>(origin) >= original_.Model.Parts.size())
      return std::nullopt;
    const TPartSource& source = source_.Parts[static_cast<std::size_t>(origin)];
    const TPart& read = original_.Model.Parts[static_cast<std::size_t>(origin)];
    if (!source.Reusable()) return std::nullopt;
    std::vector<TEdit> edits;
    // The text comes as a function so that texts_ is not asked about an unchanged field, which
    // could otherwise record a failure for a number nobody writes.
    auto field = [&](const TFieldSource& where, bool changed, auto text) {
      if (!changed) return true;
      if (!where.Single()) return false;
      edits.push_back({where.Span.Begin, where.Span.End, text()});
      return true;
    };
    if (!field(source.Name, read.Name != part.Name, [&] { return texts_.Name(part.Name); }) ||
        !field(source.Start, read.StartTime != part.StartTime, [&] { return texts_.Frame(part.StartTime); }) ||
        !field(source.Stop, read.StopTime != part.StopTime, [&] { return texts_.Frame(part.StopTime); }))
      return std::nullopt;
    const bool channelsChanged = read.ChannelCount != part.ChannelCount || read.ChannelNumbers != part.ChannelNumbers;
    // Last, because it changes the block as a whole and not its single numbers.
    if (channelsChanged && !PatchPartChannels(source, part, edits)) return std::nullopt;
    return Apply(text_, source.Block.Begin, source.Block.End, std::move(edits));
  }

  bool PatchPartChannels(const TPartSource& source, const TPart& part, std::vector<TEdit>& edits) const {
    if (source.Channels.Count > 1) return false;
    if (source.Channels.Count == 1) {
      const TSpan& span = source.Channels.Span;
      // With channels left, the old block is replaced by a one-line standard one; with none left,
      // it goes together with the spacing before it, though never past the start of the part.
      if (part.ChannelCount > 0)
        edits.push_back({span.Begin, span.End, StandardPartChannels(part)});
      else
        edits.push_back({std::max(LeadBegin(text_, span.Begin), source.Block.Begin), span.End, ""});
      return true;
    }
    // No block and a count of 0 already agree, even if the lists of numbers differ.
    if (part.ChannelCount == 0) return true;
    const std::size_t close = source.Block.End - 1;  // a closed entry ends with its "}"
    // Inserts before the spacing of the closing brace, so a brace on its own line stays there.
    const std::size_t at = std::max(LeadBegin(text_, close), source.Block.Begin);
    edits.push_back({at, at, " " + StandardPartChannels(part)});
    return true;
  }

  // A new entry's text from the nearest entry with an origin (itself first,
  // then before it, then after it), else the standard text.
  template <typename Entry, typename Patch, typename Standard>
  std::string NewEntryText(const std::vector<Entry>& entries, std::size_t index, Patch patch, Standard standard) {
    // The entry's own origin is tried first, which serves copies and moved entries. An entry
    // without one borrows a neighbour's layout.
    std::vector<std::size_t> order{index};
    for (std::size_t i = index; i-- > 0;)
      if (entries[i].Origin >= 0) {
        order.push_back(i);
        break;
      }
    for (std::size_t i = index + 1; i < entries.size(); ++i)
      if (entries[i].Origin >= 0) {
        order.push_back(i);
        break;
      }
    // The patch takes the text of `from` but the numbers of `index`: a new dot at frame 20 beside
    // one written at frame 10 gets that dot's text with 20 in it, provided their Quantity agrees.
    for (const std::size_t from : order)
      if (auto text = patch(entries[from].Origin, entries[index])) return *text;
    return standard(entries[index]);
  }

  void Channel(std::size_t index) {
    const TSyncChannel& channel = model_.Channels[index];
    const std::vector<TSyncDot>& read = original_.Model.Channels[index].Dots;
    std::vector<int32_t> origins;
    bool reusable = true;
    for (const TSyncDot& dot : read) {
      origins.push_back(dot.Origin);
      reusable = reusable && dot.Origin >= 0 && source_.Dots[static_cast<std::size_t>(dot.Origin)].Reusable();
    }
    // Leaves an unchanged channel byte for byte. A dot that is not Reusable prevents this even
    // when nothing was edited, so that it gets written out in full.
    if (reusable && SameDots(channel.Dots, read)) return;
    const TChannelSource& source = source_.Channels[index];
    // A channel's text that depends on its surroundings is not edited piece by piece; the whole
    // block is replaced and the change is reported.
    if (!source.Reusable()) {
      const std::string text =
          StandardChannel(channel, LeadBefore(text_, source.Block.Begin), IndentUnit(text_), texts_);
      Rewritten(source, "*CHANNEL", text);
      edits_.push_back({source.Block.Begin, source.Block.End, text});
      return;
    }
    std::vector<TSpan> slots;
    for (const int32_t origin : origins) slots.push_back(source_.Dots[static_cast<std::size_t>(origin)].Block);
    // Fits the binary search because the reader numbers dots in the order it makes them, so the
    // origins within a channel rise.
    const std::vector<int> matched = MatchSlots(channel.Dots, origins);
    std::vector<TListItem> items;
    for (std::size_t i = 0; i < channel.Dots.size(); ++i) items.push_back(DotItem(channel, i, matched[i], read));
    ComposeList(text_, slots, EndOfBlock(text_, source.Block.Begin, source.CloseAt), items, edits_);
  }

  TListItem DotItem(const TSyncChannel& channel, std::size_t i, int slot, const std::vector<TSyncDot>& read) {
    const TSyncDot& dot = channel.Dots[i];
    auto patch = [this](int32_t origin, const TSyncDot& d) { return PatchDot(origin, d); };
    auto standard = [this](const TSyncDot& d) { return StandardDot(d, texts_); };
    if (slot < 0) return {-1, NewEntryText(channel.Dots, i, patch, standard)};
    const TDotSource& source = source_.Dots[static_cast<std::size_t>(read[static_cast<std::size_t>(slot)].Origin)];
    // Tries the least change first: keep the text, then change its numbers, then write the
    // standard text. A note is made when the old text was not Reusable.
    if (source.Reusable() && SameDot(dot, read[static_cast<std::size_t>(slot)])) return {slot, std::nullopt};
    if (auto text = PatchDot(dot.Origin, dot)) return {slot, *text};
    const std::string text = StandardDot(dot, texts_);
    if (!source.Reusable()) Rewritten(source, "*DOT", text);
    return {slot, text};
  }

  void NewChannels() {
    if (model_.Channels.size() <= source_.Channels.size()) return;
    std::string lead;
    std::size_t at = 0;
    bool newBlock = false;
    // The place is chosen by what the text has: behind its last channel, else at the end of its
    // last *CHANNELS block, else in a new block at the very start.
    if (!source_.Channels.empty()) {
      const TChannelSource& last = source_.Channels.back();
      at = last.Block.End;
      lead = LeadBefore(text_, last.Block.Begin);
    } else if (!source_.ChannelLists.empty()) {
      const TListSource& list = source_.ChannelLists.back();
      const TBlockEnd end = EndOfBlock(text_, list.Block.Begin, list.CloseAt);
      at = end.InsertAt;
      lead = end.Lead;
    } else {
      newBlock = true;
      lead = "\n\t";
    }
    std::string text;
    for (std::size_t i = source_.Channels.size(); i < model_.Channels.size(); ++i)
      text += lead + StandardChannel(model_.Channels[i], lead, IndentUnit(text_), texts_);
    if (newBlock) text = "*CHANNELS {" + text + "\n}\n";
    // Pushed after the edits of the existing channels, so it follows a replacement of the last
    // channel that ends at the same offset.
    edits_.push_back({at, at, text});
  }

  void Parts() {
    std::vector<int32_t> origins;
    std::vector<TSpan> slots;
    for (std::size_t i = 0; i < source_.Parts.size(); ++i) {
      // A part's origin is its index, so here slot and origin are the same number. The parts of
      // several *PARTS blocks form one list.
      origins.push_back(static_cast<int32_t>(i));
      slots.push_back(source_.Parts[i].Block);
    }
    const std::vector<int> matched = MatchSlots(model_.Parts, origins);
    std::vector<TListItem> items;
    for (std::size_t i = 0; i < model_.Parts.size(); ++i) items.push_back(PartItem(i, matched[i]));
    TBlockEnd end;
    if (!source_.PartLists.empty()) {
      end = EndOfBlock(text_, source_.PartLists.back().Block.Begin, source_.PartLists.back().CloseAt);
    } else if (slots.empty() && !items.empty()) {
      // No *PARTS block: a new one at the end of the text.
      std::string block = (text_.empty() || text_.back() == '\n' ? "" : "\n") + std::string("*PARTS {");
      // No slots exist here, so each item is new and has a text to take.
      for (const TListItem& item : items) block += "\n\t" + *item.Text;
      edits_.push_back({text_.size(), text_.size(), block + "\n}\n"});
      return;
    }
    ComposeList(text_, slots, end, items, edits_);
  }

  TListItem PartItem(std::size_t i, int slot) {
    const TPart& part = model_.Parts[i];
    auto patch = [this](int32_t origin, const TPart& p) { return PatchPart(origin, p); };
    auto standard = [this](const TPart& p) { return StandardPart(p, texts_); };
    if (slot < 0) return {-1, NewEntryText(model_.Parts, i, patch, standard)};
    const TPartSource& source = source_.Parts[static_cast<std::size_t>(slot)];
    if (source.Reusable() && SamePart(part, original_.Model.Parts[static_cast<std::size_t>(slot)]))
      return {slot, std::nullopt};
    // A matched slot equals part.Origin, so this patches the part in the place where it stands.
    if (auto text = PatchPart(part.Origin, part)) return {slot, *text};
    const std::string text = StandardPart(part, texts_);
    if (!source.Reusable()) Rewritten(source, "*PART", text);
    return {slot, text};
  }

  const TSyncDemo& model_;
  const TAsRead& original_;
  const TSyncSource& source_;
  const std::string& text_;
  std::string name_;
  TTexts& texts_;
  // Points into original_.Model, which is const here, so the pointers stay valid.
  std::map<int32_t, const TSyncDot*> readDots_;
  std::vector<TEdit> edits_;
  std::vector<std::string> dropped_;
};

// Text the reader rejects with a platform::Error counts as not matching; other exceptions pass
// through.
bool ReadsBackTo(const std::string& text, const TSyncDemo& model) {
  try {
    std::istringstream in(text);
    TMp3SyncTokenizer reader(in);
    return SameModel(reader.SyncModel, model);
  } catch (const platform::Error&) {
    return false;
  }
}

}  // namespace

std::optional<std::string> NumberText(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  for (int decimals = 0; decimals <= kMaxDecimals; ++decimals) {
    // Large enough for the biggest double: 309 digits, a point, 17 decimals and a sign make 328
    // characters.
    char buffer[512];
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
    std::string text(buffer, static_cast<std::size_t>(length));
    // Zeros are cut only behind a point, or 100 would shrink to 1.
    if (text.find('.') != std::string::npos) {
      while (text.back() == '0') text.pop_back();
      if (text.back() == '.') text.pop_back();
    }
    // The first count that reads back wins, which keeps the text short: 12.5 fails as a whole
    // number and succeeds with one decimal.
    if (ReadsAsNumber(text, value)) return text;
  }
  return std::nullopt;
}

std::string StandardScript(const TSyncDemo& model) {
  TTexts texts;
  return StandardScript(model, texts);
}

TScriptText WriteSyncScript(const TSyncDemo& model, const TSyncOriginal* original, const std::string& sourceName) {
  TScriptText out;
  const std::string where = sourceName.empty() ? std::string("the script") : sourceName;
  const std::optional<TAsRead> read =
      original != nullptr && original->Whole ? ReadAgain(*original, sourceName) : std::nullopt;
  // An unedited model returns the text unchanged, including entries that are not Reusable; Compose
  // would have rewritten those.
  if (read && SameModel(model, read->Model)) {
    out.Text = read->Text;
    return out;
  }
  TTexts texts;
  if (read) {
    TLayoutWriter layout(model, *read, sourceName, texts);
    // The notes in Dropped are used only if this succeeds. After a failure they describe text that
    // is not saved, so one general note takes their place.
    if (auto text = layout.Compose(); text && ReadsBackTo(*text, model)) {
      out.Text = std::move(*text);
      out.Dropped = std::move(layout.Dropped());
      return out;
    }
    out.Dropped.push_back(where + ": its layout could not be kept; saved in the standard layout, without the "
                                  "words and blocks the reader skips");
  } else if (original != nullptr) {
    out.Dropped.push_back(where + ": longer than " + std::to_string(TMp3SyncTokenizer::kMaxSourceBytes) +
                          " bytes, so its text was not kept; saved in the standard layout");
  }
  out.Text = StandardScript(model, texts);
  for (const std::string& failure : texts.Failures()) out.Dropped.push_back(where + ": " + failure);
  // Checked after the failures were listed; the general note that follows is added when none of
  // them explains the difference.
  out.Exact = ReadsBackTo(out.Text, model);
  if (!out.Exact && texts.Failures().empty())
    out.Dropped.push_back(where + ": the saved text does not read back to the model");
  return out;
}

}  // namespace moxa::sync
