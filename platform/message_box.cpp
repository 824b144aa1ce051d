/*
 * Sends messages to one replaceable process-wide sink, or to standard error while that sink is
 * empty.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <string>

namespace moxa::platform {
namespace {
MessageSink& Sink() {
  static MessageSink sink;
  return sink;
}
}  // namespace

void ShowMessage(std::string_view caption, std::string_view text) {
  if (Sink()) {
    Sink()(caption, text);
    return;
  }
  std::string line = std::string(caption) + ": " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

MessageSink SetMessageSink(MessageSink sink) {
  MessageSink old = std::move(Sink());
  // Moving out leaves the stored function unspecified, so it must be assigned before ShowMessage
  // tests it again.
  Sink() = std::move(sink);
  return old;
}

void Beep() { std::fputc('\a', stderr); }

}  // namespace moxa::platform
