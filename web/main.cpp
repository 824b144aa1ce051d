// moxa-demo in a browser page: the same start-up, frame loop and shutdown as
// the desktop program, driven by the browser. The page's address carries the
// options: "?debug" (debug lines on the browser console), "?mute", "?start=S"
// (start the show at S seconds), "?capture&from=S&to=T" (fixed step at 60
// frames per second from S to T seconds, no sound; the page hears of every
// frame through Module.onFrame). Start-up runs over several animation frames
// of the page's main loop: the loading picture is handed to the browser to
// decode; once decoded it is shown, without any data file; the parts load
// when the data package has arrived and is unpacked (while the loading
// picture stays on the screen); then one show frame per animation frame. An
// error that stops start-up or the show becomes a line in the page (the
// platform's message box) and the show ends.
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
#include "platform/error_dialog.h"
#include "platform/web/page.h"
#include "web/page_hook.h"

namespace moxa::web {
namespace {

constexpr int kCaptureFps = 60;

enum class TStage { DecodingPicture, WaitingForData, Showing };

struct TPage {
  std::unique_ptr<app::TDemoProgram> Program;
  std::unique_ptr<TPageHook> Hook;
  TStage Stage = TStage::DecodingPicture;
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

// The loading picture once the browser has decoded it; false when the
// window could not be made (the page has been told, the show has ended).
bool ShowLoadingPicture(TPage& page) {
  try {
    page.Program->StartWindowBeforeData(page.Hook.get());
  } catch (const platform::Error& error) {
    emscripten_cancel_main_loop();
    platform::ShowErrorDialog("Error", error.what());
    platform::NotifyEnded(1);
    return false;
  }
  platform::NotifyLoadingShown();
  ReportMissingEntries();
  return true;
}

void Advance(TPage& page) {
  switch (page.Stage) {
    case TStage::DecodingPicture:
      if (platform::PicturesPending() > 0) return;
      if (ShowLoadingPicture(page)) page.Stage = TStage::WaitingForData;
      return;
    case TStage::WaitingForData:
      switch (platform::PageDataState()) {
        case platform::DataState::Waiting: return;
        case platform::DataState::Failed:
          throw platform::Error("Cannot load the show's data: " + platform::PageDataError());
        case platform::DataState::Ready: break;
      }
      page.Stage = TStage::Showing;
      page.Program->LoadShow();
      platform::NotifyMark("showLoaded");
      [[fallthrough]];
    case TStage::Showing:
      if (!page.Program->RunOneFrame()) End(0);
      return;
  }
}

void Step() {
  const double started = emscripten_get_now();
  TPage& page = Page();
  try {
    Advance(page);
  } catch (const platform::Error& error) {
    Fail(error.what());
  } catch (const std::exception& error) {
    Fail(std::string("Unexpected error: ") + error.what());
  }
  if (page.Stage == TStage::Showing) platform::NotifyStepTime(emscripten_get_now() - started);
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
  platform::InstallDialogMessageSink();
  platform::PreparePicture(options.LoadingPicture, options.LoadingPictureSize);
  // Asked once now, so the package is unpacked into the files as soon as it
  // arrives, while the loading picture is decoded and drawn.
  platform::PageDataState();
  emscripten_set_main_loop(&Step, 0, false);
  return 0;
}

}  // namespace
}  // namespace moxa::web

int main() { return moxa::web::Main(); }
