#pragma once
// The sync script model (TSyncDemo with its TPart, TSyncChannel and TSyncDot)
// and its reader TMp3SyncTokenizer, which builds the model once, in its
// constructor, and keeps it read-only afterwards.
//
// Format: words with ':', '*' and '_' as word characters; line breaks do not
// matter. Blocks are "{" ... "}" after a keyword. Every block reader follows
// one pattern: read a token (stop at the end of input or when depth fell below
// 0, losing that token); test Text against the reader's keywords in table
// order, running the action of each that matches; then "{" adds a level, "}"
// at depth 1 ends the block (emptying Symbol so the enclosing reader does not
// count it again), any other "}" removes a level. The top level only counts
// braces and runs to the end of input. Unknown words and whole blocks under
// them are skipped.
//
//   top level        *CHANNELS -> channels block; *PARTS -> parts block
//   channels block   *CHANNEL -> channel block; *PARTS -> push the word back
//                    and treat it as "}" (a missing "}" after the channels is harmless)
//   channel block    *DOT -> dot block
//   dot block        *FRAME n; *QUANTITY n; *VALUE position value
//   parts block      *PART -> part block
//   part block       *START n; *STOP n; *NAME text; *CHANNELS -> part's channels block
//   part's channels  *QUANTITY n; *CHANNEL position channelNumber
//
// A channel is appended when its block starts; a dot (to the latest channel)
// and a part when their block ends. A keyword followed by a non-number takes
// the last number read anywhere in the file.
//
// Choices for input the format leaves open: a *VALUE or part *CHANNEL position
// outside 1..count stores nothing and writes a line on the debug channel; a
// negative *QUANTITY counts as 0. The values and channel references of the
// whole model together are limited to one per byte of the script (at least
// kMinEntries, at most kMaxEntries; kMaxEntries when the stream's size cannot
// be known), so a count in the file cannot demand memory out of proportion to
// the file: a count past it is refused with platform::Error saying so and why.
//
// Warnings: the reader reads on past mistakes as described above, but writes
// each down (Warnings, in file order, each with its line): a keyword whose
// number or name is missing (the token found instead, and the last number it
// takes), a position outside its count, a word or token a block has no use
// for ("*PRATS" at the top level, garbage), and a "}" that closes no block.
// One warning per block at most (a part's carries the part's name); at most
// kMaxWarnings in all, the last one saying how many more were left out. A file
// that ends inside an open block (a save caught half-written, a missing
// closing brace) is read as described, and Unfinished says which block is
// open: the outermost, with the line of its "{".
//
// Source: the reader keeps the script's bytes (Original), and each channel,
// dot and part of the model carries its Origin: its number among the
// entries of its kind in the order the reader made them. Reading the bytes
// again with a TSyncSource to fill (sync/sync_source.h) says where each
// entry stood in them, so a writer can keep the text of what was not
// edited. Copies of an entry carry the same Origin; entries made elsewhere
// have -1.
//
// Errors (platform::Error), prefixed "<file>:<line>: " when the reader knows
// the file's name: "Cannot open file <name>" (no prefix), "Range check error"
// (integer outside 32 bits, word or string over 1001 characters), a refused
// count, a file that is not 8-bit text (UTF-16, binary); "List index out of
// bounds (<index>)" from the queries.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "sync/sync_source.h"
#include "sync/tokenizer.h"

namespace moxa::sync {

struct TSyncDot {
  int32_t Quantity = 0;
  double Frame = 0.0;
  std::vector<float> Values;  // Quantity entries
  int32_t Origin = -1;        // in TSyncSource::Dots

  // Resizes Values keeping existing entries, new ones 0; a negative n counts as 0.
  void SetQuantity(int32_t n);
};

struct TSyncChannel {
  std::vector<TSyncDot> Dots;  // file order
  // True while every dot's Frame is at least the one before it (the usual
  // script); the reader keeps it as it appends dots, and FindDueDot then finds
  // a window's first dot by binary search instead of a walk.
  bool InFrameOrder = true;
  int32_t Origin = -1;  // in TSyncSource::Channels

  // Appends a dot and keeps InFrameOrder.
  void AddDot(TSyncDot dot);
  // Sets InFrameOrder for Dots as they are now (after an edit).
  void CheckFrameOrder();
};

struct TPart {
  int32_t Line = 0;  // of its *PART keyword, counted from 1; 0 when not read from a script
  int32_t ChannelCount = 0;
  double StartTime = 0.0;
  double StopTime = 0.0;
  std::string Name;
  std::vector<int32_t> ChannelNumbers;  // ChannelCount entries, 1-based channel numbers
  int32_t Origin = -1;                  // in TSyncSource::Parts

  // Resizes ChannelNumbers keeping existing entries, new ones 0; a negative n counts as 0.
  void SetChannelCount(int32_t n);
};

struct TSyncDemo {
  std::vector<TPart> Parts;            // file order
  std::vector<TSyncChannel> Channels;  // channel number n is entry n - 1
};

// True when the two read alike: every field the reader sets is equal (Line,
// Origin and InFrameOrder, which say where an entry came from, are not
// compared).
bool SameDot(const TSyncDot& a, const TSyncDot& b);
bool SamePart(const TPart& a, const TPart& b);
bool SameDots(const std::vector<TSyncDot>& a, const std::vector<TSyncDot>& b);
bool SameModel(const TSyncDemo& a, const TSyncDemo& b);

// The bytes a script was read from. Whole is false when the script was
// longer than the reader keeps (TMp3SyncTokenizer::kMaxSourceBytes).
struct TSyncOriginal {
  std::string Text;
  bool Whole = true;
};

// StartTime < time < StopTime, both exclusive. partIndex counts from 0;
// outside Parts it throws "List index out of bounds (<partIndex>)".
bool PartIsLive(const TSyncDemo& model, int32_t partIndex, double time);

// The first dot of the channel, in file order, with from <= Frame < till: sets
// `dot` to it and answers true; otherwise false with `dot` unchanged.
// channelIndex counts from 0; outside Channels it throws "List index out of bounds (<channelIndex>)".
bool FindDueDot(const TSyncDemo& model, int32_t channelIndex, const TSyncDot*& dot, double from, double till);

// The same search, resumed: only dots at `position` and after are looked at,
// and a found dot moves `position` just past it. Walking one window with a
// rising `from` (the dispatch moves it past each delivered dot) and the
// position each call leaves gives exactly the dots that restarting from the
// first dot each time gives: a dot before the last one found either lay
// outside the earlier, wider window or would have been found first. So a
// frame costs the dots it delivers, not the dots before them.
bool FindDueDot(const TSyncDemo& model, int32_t channelIndex, const TSyncDot*& dot, double from, double till,
                std::size_t& position);

// The show's end: the latest stop time of its parts, in hundredths (0 without parts).
double ShowEndHundredths(const TSyncDemo& model);

// Start-up check: every channel number of every part names an existing
// channel (1..number of channels). Throws platform::Error naming the first
// part (by name and position) and channel number that do not.
void ValidateChannelReferences(const TSyncDemo& model);

// A mistake the reader read past: Message is whole ("sync.vrb:41: ..."),
// Line counts from 1.
struct TSyncWarning {
  int32_t Line = 0;
  std::string Message;
};

class TMp3SyncTokenizer : public TStreamTokenizer {
 public:
  static constexpr size_t kMaxWarnings = 50;

  // Limits on the values and channel references of one model together.
  static constexpr int64_t kMinEntries = int64_t{1} << 20;
  static constexpr int64_t kMaxEntries = int64_t{1} << 24;
  // The script's bytes are kept (Original) up to this many.
  static constexpr size_t kMaxSourceBytes = size_t{1} << 26;

  // Reads the named file; throws "Cannot open file <fileName>" when it cannot be opened
  // (a folder of that name included).
  explicit TMp3SyncTokenizer(const std::string& fileName);
  // Reads the script from `stream` (not kept); sourceName only names it in
  // messages. With `source`, where each entry stands is written there too.
  explicit TMp3SyncTokenizer(std::istream& stream, std::string sourceName = {}, TSyncSource* source = nullptr);

  TSyncDemo SyncModel;
  std::vector<TSyncWarning> Warnings;
  // Empty when every block was closed; else "ends inside the *PARTS block
  // opened on line 12" (the file's name not included).
  std::string Unfinished;
  // The bytes read.
  std::shared_ptr<const TSyncOriginal> Original;

  // "<SourceName>:<line>: " (or "line <line>: " without a name).
  std::string Where(int32_t line) const;

 private:
  // What a block reader knows of its block, for warnings.
  struct TBlock {
    TBlock(const char* keyword, const char* known) : Keyword(keyword), Known(known) {}
    const char* Keyword;   // the word that opened it; null at the top level
    const char* Known;     // its keywords, listed for a warning
    int32_t OpenedOn = 0;  // line of its "{", once it opened
    std::string Word;      // the top level: the last word before the next "{"
    bool Warned = false;
  };

  void ConfigureSyntax();
  void Read(std::istream& stream);

  // The block-reading pattern; `keywords` runs the keyword tests for the current token.
  // `keywords` returns true when the token was one of them (its action ran).
  // True when the block's own "}" ended it (not the end of input, not a "}"
  // before its "{").
  template <typename Keywords>
  bool ReadBlock(bool topLevel, TBlock block, Keywords keywords);
  void NoteStray(TBlock& block);
  void NoteEnd(const TBlock& block, int64_t depth);
  // Keeps the first warning of the innermost block (of the part, while one is read).
  void Warn(int32_t line, const std::string& what);
  // Reads a keyword's number; a token that is no number gets a warning.
  double NumberAfter(const char* keyword);
  int32_t IntegerAfter(const char* keyword);
  void CheckArgument(const char* keyword, int32_t line, bool wanted);
  void AddWarning(int32_t line, std::string what);

  void ReadChannels();
  void ReadChannel();
  void ReadDot();
  void ReadParts();
  void ReadPart();
  void ReadName(TPart& part);
  bool ReadPartChannels(TPart& part);

  void ReadFrame(TSyncDot& dot);
  void ReadQuantity(TSyncDot& dot);
  void ReadValue(TSyncDot& dot);
  void ReadChannelCount(TPart& part);
  void ReadChannelReference(TPart& part);

  // Accounts for a resize from `from` to `to` entries; throws past kMaxEntries.
  void Budget(int64_t from, int64_t to, const char* keyword);

  // Source: the entry being read and where its fields stand.
  void NoteField(TFieldSource& field) const;
  void EndEntry(TEntrySource& entry, bool closed) const;
  TEntrySource* OpenEntry() const { return open_.empty() ? nullptr : open_.back(); }
  void ReadFromContext();
  void KeepOriginal();

  TSyncSource* source_ = nullptr;  // null: where entries stand is not wanted
  int32_t dotsRead_ = 0;
  int32_t partsRead_ = 0;
  std::vector<TEntrySource*> open_;  // the entries being read, innermost last
  TDotSource* dotSource_ = nullptr;
  TPartSource* partSource_ = nullptr;

  std::vector<TBlock*> blocks_;  // the blocks being read, innermost last
  // While a part is read: its first problem, given out with its name when it ends.
  struct TPartProblem {
    bool Reading = false;
    int32_t Line = 0;
    std::string What;
  } partProblem_;
  size_t warningsLeftOut_ = 0;

  int64_t entries_ = 0;
  int64_t entryLimit_ = kMaxEntries;
  int64_t streamBytes_ = -1;  // -1: unknown
};

}  // namespace moxa::sync
