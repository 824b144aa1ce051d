#include "sync/demo_sync.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/debug.h"
#include "platform/error.h"
#include "platform/stream_bytes.h"

namespace moxa::sync {
namespace {

[[noreturn]] void ListIndexError(int64_t index) {
  throw platform::Error("List index out of bounds (" + std::to_string(index) + ")");
}

void IgnoredPosition(const char* keyword, int32_t position, int32_t count) {
  platform::DebugOutput(std::string("Sync script: ") + keyword + " position " + std::to_string(position) +
                        " outside 1 to " + std::to_string(count) + ", ignored");
}

}  // namespace

void TSyncDot::SetQuantity(int32_t n) {
  Quantity = std::max(n, 0);
  Values.resize(static_cast<size_t>(Quantity), 0.0f);
}

void TPart::SetChannelCount(int32_t n) {
  ChannelCount = std::max(n, 0);
  ChannelNumbers.resize(static_cast<size_t>(ChannelCount), 0);
}

bool PartIsLive(const TSyncDemo& model, int32_t partIndex, double time) {
  if (partIndex < 0 || static_cast<size_t>(partIndex) >= model.Parts.size()) ListIndexError(partIndex);
  const TPart& part = model.Parts[static_cast<size_t>(partIndex)];
  return part.StartTime < time && time < part.StopTime;
}

void TSyncChannel::AddDot(TSyncDot dot) {
  // A NaN frame compares false both ways, so it ends the order too.
  if (!Dots.empty() && !(Dots.back().Frame <= dot.Frame)) InFrameOrder = false;
  if (Dots.empty() && std::isnan(dot.Frame)) InFrameOrder = false;
  Dots.push_back(std::move(dot));
}

bool FindDueDot(const TSyncDemo& model, int32_t channelIndex, const TSyncDot*& dot, double from, double till) {
  std::size_t position = 0;
  return FindDueDot(model, channelIndex, dot, from, till, position);
}

bool FindDueDot(const TSyncDemo& model, int32_t channelIndex, const TSyncDot*& dot, double from, double till,
                std::size_t& position) {
  if (channelIndex < 0 || static_cast<size_t>(channelIndex) >= model.Channels.size()) ListIndexError(channelIndex);
  const TSyncChannel& channel = model.Channels[static_cast<size_t>(channelIndex)];
  const std::vector<TSyncDot>& dots = channel.Dots;
  auto first = dots.begin() + static_cast<std::ptrdiff_t>(std::min(position, dots.size()));
  if (channel.InFrameOrder) {
    // In frame order the first dot (in file order) with Frame >= from is the
    // first candidate; if it is not before till, no later one is.
    first = std::lower_bound(first, dots.end(), from,
                             [](const TSyncDot& candidate, double value) { return candidate.Frame < value; });
    if (first == dots.end() || !(first->Frame < till) || !(from <= first->Frame)) return false;
    dot = &*first;
    position = static_cast<std::size_t>(first - dots.begin()) + 1;
    return true;
  }
  for (auto candidate = first; candidate != dots.end(); ++candidate) {
    if (from <= candidate->Frame && candidate->Frame < till) {
      dot = &*candidate;
      position = static_cast<std::size_t>(candidate - dots.begin()) + 1;
      return true;
    }
  }
  return false;
}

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
  std::ifstream file(fileName, std::ios::binary);
  if (!file.is_open()) throw platform::Error("Cannot open file " + fileName);
  SourceName = fileName;
  Read(file);
}

TMp3SyncTokenizer::TMp3SyncTokenizer(std::istream& stream, std::string sourceName) {
  ConfigureSyntax();
  SourceName = std::move(sourceName);
  Read(stream);
}

void TMp3SyncTokenizer::ConfigureSyntax() {
  WordChars(':', ':');
  WordChars('*', '*');
  WordChars('_', '_');
  EolSignificant = true;
  RejectNonText = true;
}

void TMp3SyncTokenizer::Read(std::istream& stream) {
  if (const auto bytes = platform::RemainingBytes(stream)) {
    streamBytes_ = static_cast<int64_t>(std::min<uint64_t>(*bytes, uint64_t{1} << 62));
    entryLimit_ = std::clamp(streamBytes_, kMinEntries, kMaxEntries);
  }
  SetStream(&stream);
  ReadBlock(true, [this] {
    if (Text == "*CHANNELS") ReadChannels();
    // Tested after the channels block, on the Text it left: this is how a
    // "*PARTS" that ended the channels block gets read.
    if (Text == "*PARTS") ReadParts();
  });
  SetStream(nullptr);
}

template <typename Keywords>
void TMp3SyncTokenizer::ReadBlock(bool topLevel, Keywords keywords) {
  int64_t depth = 0;
  for (;;) {
    if (NextToken() == tkEnd || depth < 0) return;
    keywords();
    if (Symbol == "{") {
      ++depth;
    } else if (Symbol == "}") {
      if (depth == 1 && !topLevel) {
        Symbol.clear();
        return;
      }
      --depth;
    }
  }
}

void TMp3SyncTokenizer::ReadChannels() {
  ReadBlock(false, [this] {
    if (Text == "*CHANNEL") ReadChannel();
    if (Text == "*PARTS") {
      // Closes one level per pass until the block ends; the word is read again each time.
      PushBack();
      Symbol = "}";
    }
  });
}

void TMp3SyncTokenizer::ReadChannel() {
  SyncModel.Channels.emplace_back();
  ReadBlock(false, [this] {
    if (Text == "*DOT") ReadDot();
  });
}

void TMp3SyncTokenizer::ReadDot() {
  TSyncDot dot;
  ReadBlock(false, [this, &dot] {
    if (Text == "*FRAME") ReadFrame(dot);
    if (Text == "*QUANTITY") ReadQuantity(dot);
    if (Text == "*VALUE") ReadValue(dot);
  });
  // A dot block is only read inside a channel block, which made its channel first.
  if (!SyncModel.Channels.empty()) SyncModel.Channels.back().AddDot(std::move(dot));
}

void TMp3SyncTokenizer::ReadFrame(TSyncDot& dot) { dot.Frame = ReadNumber(); }

void TMp3SyncTokenizer::ReadQuantity(TSyncDot& dot) {
  const int32_t n = ReadInteger();
  Budget(dot.Quantity, std::max(n, 0), "*QUANTITY");
  dot.SetQuantity(n);
}

void TMp3SyncTokenizer::ReadValue(TSyncDot& dot) {
  const int32_t position = ReadInteger();
  const int32_t value = ReadInteger();
  if (position < 1 || position > dot.Quantity) {
    IgnoredPosition("*VALUE", position, dot.Quantity);
    return;
  }
  dot.Values[static_cast<size_t>(position - 1)] = static_cast<float>(value);
}

void TMp3SyncTokenizer::ReadParts() {
  ReadBlock(false, [this] {
    if (Text == "*PART") ReadPart();
  });
}

void TMp3SyncTokenizer::ReadPart() {
  TPart part;
  ReadBlock(false, [this, &part] {
    if (Text == "*START") part.StartTime = ReadNumber();
    if (Text == "*STOP") part.StopTime = ReadNumber();
    if (Text == "*NAME") part.Name = ReadText();
    if (Text == "*CHANNELS") ReadPartChannels(part);
  });
  SyncModel.Parts.push_back(std::move(part));
}

void TMp3SyncTokenizer::ReadPartChannels(TPart& part) {
  ReadBlock(false, [this, &part] {
    if (Text == "*QUANTITY") ReadChannelCount(part);
    if (Text == "*CHANNEL") ReadChannelReference(part);
  });
}

void TMp3SyncTokenizer::ReadChannelCount(TPart& part) {
  const int32_t n = ReadInteger();
  Budget(part.ChannelCount, std::max(n, 0), "*QUANTITY");
  part.SetChannelCount(n);
}

void TMp3SyncTokenizer::ReadChannelReference(TPart& part) {
  const int32_t position = ReadInteger();
  const int32_t number = ReadInteger();
  if (position < 1 || position > part.ChannelCount) {
    IgnoredPosition("*CHANNEL", position, part.ChannelCount);
    return;
  }
  part.ChannelNumbers[static_cast<size_t>(position - 1)] = number;
}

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
