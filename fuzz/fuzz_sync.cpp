// libFuzzer harness: the sync script reader, then the dispatch's questions
// (PartIsLive, the resumed FindDueDot walk over the part's channels) for a
// few frames, as the frame dispatch asks them; then the writer: the model
// written without edits is the input byte for byte, and an edited model is
// written to a text that reads back to it, or the writer says why not.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/debug.h"
#include "platform/error.h"
#include "sync/demo_sync.h"
#include "sync/sync_writer.h"

namespace {

// The dispatch's walk of one channel over [from, till); the dots found are
// counted so nothing is optimised away.
std::size_t Walk(const moxa::sync::TSyncDemo& model, int32_t channel, double from, double till) {
  std::size_t found = 0;
  const moxa::sync::TSyncDot* dot = nullptr;
  std::size_t position = 0;
  while (moxa::sync::FindDueDot(model, channel, dot, from, till, position)) {
    if (!dot->Values.empty()) found += dot->Values[0] != 0.0f;
    ++found;
    from = dot->Frame + 0.0001;
  }
  return found;
}

void AskAsTheDispatchDoes(const moxa::sync::TSyncDemo& model) {
  static const double kFrames[] = {0.0, 0.01, 100.0, 150.0, 1000.0, 5000.0};
  volatile std::size_t sink = 0;
  for (std::size_t f = 1; f < sizeof kFrames / sizeof kFrames[0]; ++f) {
    const double from = kFrames[f - 1];
    const double till = kFrames[f];
    for (std::size_t index = 0; index < model.Parts.size() && index < 64; ++index) {
      if (!moxa::sync::PartIsLive(model, static_cast<int32_t>(index), till)) continue;
      for (const int32_t number : model.Parts[index].ChannelNumbers) {
        if (number < 1 || static_cast<std::size_t>(number) > model.Channels.size()) continue;
        sink = sink + Walk(model, number - 1, from, till);
      }
    }
  }
  // The described search from the first dot, for every channel at once.
  for (std::size_t channel = 0; channel < model.Channels.size() && channel < 64; ++channel) {
    const moxa::sync::TSyncDot* dot = nullptr;
    sink = sink + moxa::sync::FindDueDot(model, static_cast<int32_t>(channel), dot, -1e300, 1e300);
  }
}

// Edits of every kind the editor makes: a moved first dot, a new dot, a
// deleted last dot, a moved part edge, a new part.
void Edit(moxa::sync::TSyncDemo& model) {
  for (auto& channel : model.Channels) {
    if (channel.Dots.empty()) continue;
    channel.Dots.front().Frame += 1;
    moxa::sync::TSyncDot dot = channel.Dots.front();
    dot.Origin = -1;
    dot.Frame += 2;
    channel.Dots.insert(channel.Dots.begin() + 1, dot);
    channel.Dots.pop_back();
  }
  if (!model.Parts.empty()) model.Parts.front().StopTime += 1;
  moxa::sync::TPart part;
  part.Name = "FADE";
  part.StopTime = 100;
  model.Parts.push_back(part);
}

void WriteBack(const moxa::sync::TMp3SyncTokenizer& reader, const std::string& input) {
  if (!reader.Original || !reader.Original->Whole) return;
  if (moxa::sync::WriteSyncScript(reader.SyncModel, reader.Original.get(), "sync.vrb").Text != input) __builtin_trap();
  moxa::sync::TSyncDemo model = reader.SyncModel;
  Edit(model);
  const moxa::sync::TScriptText written = moxa::sync::WriteSyncScript(model, reader.Original.get(), "sync.vrb");
  if (!written.Exact && written.Dropped.empty()) __builtin_trap();
  if (!written.Exact) return;
  std::istringstream back(written.Text);
  const moxa::sync::TMp3SyncTokenizer again(back, "sync.vrb");
  if (!moxa::sync::SameModel(again.SyncModel, model)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  moxa::platform::SetDebugSink([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const moxa::sync::TMp3SyncTokenizer reader(in, "sync.vrb");
    try {
      moxa::sync::ValidateChannelReferences(reader.SyncModel);
    } catch (const moxa::platform::Error&) {
      // A bad reference ends start-up; the queries below skip such references.
    }
    AskAsTheDispatchDoes(reader.SyncModel);
    WriteBack(reader, std::string(reinterpret_cast<const char*>(data), size));
  } catch (const moxa::platform::Error&) {
    // Refused input: start-up would end with this message.
  }
  return 0;
}
