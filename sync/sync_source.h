#pragma once
// Where a script's model came from in its text: for every channel, dot and
// part, the bytes of its block and of the numbers and names in it, so the
// writer (sync/sync_writer.h) can copy what was not edited and change only
// the numbers that were. The reader fills it when asked to.
//
// Entries are numbered in the order the reader made them; the model's
// Origin fields refer to these numbers (TSyncDot::Origin into Dots,
// TPart::Origin into Parts, TSyncChannel::Origin into Channels).
//
// An entry is Reusable when its text gives the same entry wherever it stands:
// its own "}" closed it, and nothing in it was read from elsewhere (a keyword
// without its number takes the last number read in the file; a "}" before
// the block's "{" loses the token after it). Unknown words and blocks inside
// an entry, and positions outside its count, are read past the same way
// wherever the entry stands, so they do not stop it being Reusable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace moxa::sync {

// Bytes [Begin, End) of the script's text.
struct TSpan {
  std::size_t Begin = 0;
  std::size_t End = 0;
};

// A field's number or name in an entry: usable for a change only when it
// stands there exactly once.
struct TFieldSource {
  TSpan Span;
  int32_t Count = 0;
  bool Single() const { return Count == 1; }
};

struct TEntrySource {
  TSpan Block;  // its keyword to its closing "}" (to the end of the text when none)
  int32_t Line = 0;
  bool Closed = false;
  bool FromContext = false;  // something in it was read from elsewhere
  // Its first problem as a warning says it ("sync.vrb:41: ..."); empty when none.
  std::string Problem;
  bool Reusable() const { return Closed && !FromContext; }
};

struct TDotSource : TEntrySource {
  TFieldSource Frame;
  TFieldSource Quantity;
  // (position, the value's number) for each *VALUE with a position inside
  // the count, in file order.
  std::vector<std::pair<int32_t, TSpan>> Values;
};

struct TPartSource : TEntrySource {
  TFieldSource Name;
  TFieldSource Start;
  TFieldSource Stop;
  TFieldSource Channels;  // the part's *CHANNELS block, keyword to "}"
};

struct TChannelSource : TEntrySource {
  std::size_t CloseAt = 0;  // where its closing "}" starts (the text's end when none)
};

// A *CHANNELS or *PARTS block of the top level.
struct TListSource {
  TSpan Block;
  std::size_t CloseAt = 0;
};

struct TSyncSource {
  std::vector<TDotSource> Dots;
  std::vector<TPartSource> Parts;
  std::vector<TChannelSource> Channels;
  std::vector<TListSource> ChannelLists;
  std::vector<TListSource> PartLists;
};

}  // namespace moxa::sync
