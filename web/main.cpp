// moxa-demo in a browser page: the same start-up, frame loop and shutdown as
// the desktop program, driven by the browser. The page's address carries the
// options: "?debug" (debug lines on the browser console), "?mute", "?start=S"
// (start the show at S seconds), "?capture&from=S&to=T" (fixed step at 60
// frames per second from S to T seconds, no sound; the page hears of every
// frame through Module.onFrame). Start-up runs in two animation frames, so the
// loading picture is on the screen while the parts load; then one show frame
// per animation frame. An error that stops start-up or the show becomes a
// line in the page (the platform's message box) and the show ends.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/loading_picture.h"
#include "app/program.h"
#include "gr/opengl.h"
#include "platform/audio.h"
#include "platform/debug.h"
#include "platform/counter.h"
#include "platform/error.h"
#include "platform/sdl_message_box.h"
#include "platform/web/page.h"
#include "web/page_hook.h"

namespace moxa::web {
namespace {

constexpr int kCaptureFps = 60;

struct TPage {
  std::unique_ptr<app::TDemoProgram> Program;
  std::unique_ptr<TPageHook> Hook;
  bool Loaded = false;
};

TPage& Page() {
  static TPage page;
  return page;
}

double SecondsOption(const char* name, double otherwise) {
  const std::optional<std::string> value = platform::PageQueryValue(name);
  if (!value || value->empty()) return otherwise;
  char* end = nullptr;
  const double seconds = std::strtod(value->c_str(), &end);
  return end != nullptr && *end == '\0' && seconds >= 0.0 ? seconds : otherwise;
}

// With ?debug: the OpenGL 1.1 entry points neither the emulation nor the
// compatibility layer offers (calling one would stop the program).
void ReportMissingEntries() {
  std::string missing;
#define MOXA_MISSING(name) \
  if (gr::GL.name == nullptr) missing += std::string(missing.empty() ? "" : " ") + #name;
  MOXA_GL_CORE_ENTRIES(MOXA_MISSING)
#undef MOXA_MISSING
  platform::DebugOutput("OpenGL entry points not offered: " + missing);
}

void End(int status) {
  emscripten_cancel_main_loop();
  TPage& page = Page();
  if (page.Program) page.Program->Shutdown();
  platform::NotifyEnded(status);
}

void Fail(const std::string& message) {
  platform::ShowErrorDialog("Error", message);
  End(1);
}

void Step() {
  TPage& page = Page();
  try {
    if (!page.Loaded) {
      page.Loaded = true;
      page.Program->LoadShow();
    }
    if (!page.Program->RunOneFrame()) End(0);
  } catch (const platform::Error& error) {
    Fail(error.what());
  } catch (const std::exception& error) {
    Fail(std::string("Unexpected error: ") + error.what());
  }
}

int Main() {
  if (platform::PageQueryValue("debug")) platform::EnableDebugToConsole();
  const bool capture = platform::PageQueryValue("capture").has_value();
  app::TProgramOptions options;
  options.Mute = capture || platform::PageQueryValue("mute").has_value();
  options.LoadingPicture = app::kLoadingPictureJpeg;
  options.LoadingPictureSize = app::kLoadingPictureJpegSize;
  options.StartSeconds = capture ? 0.0 : SecondsOption("start", 0.0);
  if (capture) options.FixedStepHundredths = 100.0 / kCaptureFps;
  TPage& page = Page();
  const double to = SecondsOption("to", -1.0);
  page.Hook = std::make_unique<TPageHook>(capture ? kCaptureFps : 0, SecondsOption("from", 0.0),
                                          to >= 0.0 ? std::optional<double>(to) : std::nullopt);
  page.Program = std::make_unique<app::TDemoProgram>(options, platform::SystemAudio(), platform::SystemCounter());
  try {
    platform::InstallDialogMessageSink();
    page.Program->StartWindow(page.Hook.get());
  } catch (const platform::Error& error) {
    platform::ShowErrorDialog("Error", error.what());
    platform::NotifyEnded(1);
    return 1;
  }
  platform::NotifyLoadingShown();
  ReportMissingEntries();
  emscripten_set_main_loop(&Step, 0, false);
  return 0;
}

}  // namespace
}  // namespace moxa::web

int main() { return moxa::web::Main(); }
