/*
 * Drives a capture from the frame loop: the hook builds a run once the sync script is read, and
 * the run reads back the frames in range and passes them to the PNG writer, the ffmpeg pipe and
 * the contact sheet. Each frame goes through BeginFrame, the drawing and EndFrame. The counter
 * showFrame_ ties these together: it decides whether a frame is written, which file and tile it
 * takes and when the run is done. Start must come before the first BeginFrame, which uses the
 * target, and no frame may follow Finish, which drops it.
 */
#include "capture/capture_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>
#include <ostream>
#include <thread>

#include "capture/capture_target.h"
#include "gr/opengl.h"
#include "platform/error.h"
#include "platform/utf8_path.h"
#include "sync/demo_sync.h"

namespace moxa::capture {
namespace {

constexpr const char* kSoundtrack = "klumpa-song.mp3";
constexpr size_t kQueuedFrames = 6;
// Whole milliseconds are divided here, so the interval is 33 ms.
constexpr std::chrono::steady_clock::duration kWindowShowInterval = std::chrono::milliseconds(1000) / 30;

double RangeEnd(const TCaptureOptions& options, double showEndSeconds) {
  return options.To ? *options.To : showEndSeconds;
}

// Success is judged by whether the folder exists afterwards, so one that was already there is
// accepted. The error code only adds its reason to the message.
void MakeFolder(const std::string& dir) {
  std::error_code error;
  const std::filesystem::path folder = platform::PathFromUtf8(dir);
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder))
    throw platform::Error("Cannot make the capture folder " + dir +
                          (error ? ": " + error.message() : std::string()));
}

}  // namespace

// Encoding a frame costs about as much as drawing it under llvmpipe, so even
// on two cores two encoders keep up while the main thread draws.
int CaptureEncoderThreads() {
  // The standard library may report 0 when it can't tell the number of cores; the clamp turns that
  // into 2, and a 16-core machine gets 4.
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
}

// The progress total comes from schedule_, so schedule_ has to stay declared before progress_ in
// the class: members are initialised in declaration order.
TCaptureRun::TCaptureRun(const TCaptureOptions& options, double showEndSeconds,
                         std::ostream& progress, bool terminal)
    : options_(options),
      schedule_(options.Fps, options.From, RangeEnd(options, showEndSeconds)),
      progress_(progress, terminal, schedule_.FrameCount()),
      message_(progress) {
  if (schedule_.FrameCount() == 0) {
    char text[160];
    std::snprintf(text, sizeof text, "Nothing to capture: no frame from %.2f s to %.2f s (the show ends at %.2f s)",
                  options.From, RangeEnd(options, showEndSeconds), showEndSeconds);
    throw platform::Error(text);
  }
}

TCaptureRun::~TCaptureRun() = default;

int TCaptureRun::ViewWidth() const { return target_ ? target_->DrawWidth() : options_.Width; }

int TCaptureRun::ViewHeight() const { return target_ ? target_->DrawHeight() : options_.Height; }

void TCaptureRun::Start() {
  if (!options_.FrameDir.empty()) {
    MakeFolder(options_.FrameDir);
    frames_ = std::make_unique<TPngFrameWriter>(options_.FrameDir, CaptureEncoderThreads(), kQueuedFrames,
                                                options_.Width, options_.Height);
  }
  if (!options_.ContactSheet.empty())
    sheet_ = std::make_unique<TContactSheet>(schedule_.WholeSecondCount(), options_.Width, options_.Height);
  // The target is made before ffmpeg is started, so a frame size the driver refuses ends the run
  // without a child process.
  target_ = std::make_unique<TCaptureTarget>(options_.Width, options_.Height, options_.Samples);
  // A driver may make more samples than asked (llvmpipe has no 2) or, for a
  // large frame, fewer: the frames say so, not only the debug channel.
  if (target_->SamplesPerPixel() != options_.Samples)
    message_ << "capture: --aa " << options_.Samples << " uses " << target_->Describe()
             << ": the nearest this OpenGL driver makes" << std::endl;
  if (!options_.VideoFile.empty()) {
    // The soundtrack is looked for in the current directory. When it isn't there, the empty name
    // makes a video without sound.
    const std::string soundtrack = std::filesystem::is_regular_file(kSoundtrack) ? kSoundtrack : "";
    video_ = std::make_unique<TVideoPipe>(VideoArguments(options_.VideoFile, schedule_.Fps(),
                                                         schedule_.ShowSeconds(schedule_.FirstFrame()),
                                                         schedule_.DurationSeconds(), soundtrack,
                                                         options_.Width, options_.Height));
  }
  if (gr::GLWindowSystem.SetSwapInterval) gr::GLWindowSystem.SetSwapInterval(0);
  scratch_.assign(FrameBytes(options_.Width, options_.Height), 0);
  showFrame_ = schedule_.FirstFrame();
  // Taken last, so the time spent on setting up doesn't lower the reported frame rate.
  started_ = std::chrono::steady_clock::now();
}

void TCaptureRun::BeginFrame() { target_->Bind(); }

void TCaptureRun::EndFrame(int windowWidth, int windowHeight) {
  if (schedule_.IsWritten(showFrame_)) WriteFrame();
  const auto now = std::chrono::steady_clock::now();
  // The first frame is shown whatever lastShown_ holds, as nothing has set it yet.
  shown_ = showFrame_ == schedule_.FirstFrame() || now - lastShown_ >= kWindowShowInterval;
  if (shown_) {
    target_->ShowInWindow(windowWidth, windowHeight);
    lastShown_ = now;
  }
  ++showFrame_;
}

void TCaptureRun::WriteFrame() {
  // With a PNG writer the buffer is given away to its queue, so each frame takes another. Without
  // one, scratch_ is moved out and back again, and a single allocation serves the whole run.
  TRgbFrame frame = frames_ ? frames_->TakeBuffer() : std::move(scratch_);
  target_->ReadBack(frame);
  if (video_) video_->Write(frame);
  if (sheet_) sheet_->AddTile(schedule_.TileOf(showFrame_), frame);
  // Submit comes last because it moves the pixels away from the video and the sheet. File numbers
  // count from the start of the range: if that is show frame 300, it becomes index 0.
  if (frames_)
    frames_->Submit(showFrame_ - schedule_.FirstFrame(), std::move(frame));
  else
    scratch_ = std::move(frame);
  ++written_;
  progress_.Update(written_, schedule_.ShowSeconds(showFrame_), Elapsed());
}

double TCaptureRun::Elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

// The target goes first, while the context still exists and before any output can throw. The
// summary comes after the outputs, so its time includes the wait for encoders and ffmpeg, and a
// failed output leaves no summary.
int TCaptureRun::Finish() {
  target_.reset();
  if (frames_) frames_->Finish();
  if (video_) video_->Finish();
  if (sheet_) sheet_->Write(options_.ContactSheet);
  progress_.Finish(written_, Elapsed());
  if (written_ == schedule_.FrameCount()) return 0;
  message_ << "capture: stopped early, " << written_ << " of " << schedule_.FrameCount()
           << " frames written" << std::endl;
  return 1;
}

// At 25 frames per second the step is 4 hundredths of a second. A rate below 1 is taken as 1, so
// the division is defined.
double CaptureStepHundredths(const TCaptureOptions& options) { return 100.0 / std::max(options.Fps, 1); }

TCaptureHook::TCaptureHook(const TCaptureOptions& options, std::ostream& progress, bool terminal)
    : options_(options), progress_(progress), terminal_(terminal) {}

TCaptureHook::~TCaptureHook() = default;

int64_t TCaptureHook::StartFrame() const { return run_ ? run_->Schedule().FirstFrame() : -1; }

void TCaptureHook::Started(const sync::TMp3SyncTokenizer& syncReader) {
  run_ = std::make_unique<TCaptureRun>(options_, ShowLengthSeconds(syncReader.SyncModel), progress_, terminal_);
  run_->Start();
}

// Until a run exists the size is the one in the options; afterwards it follows the target, which
// may be larger.
bool TCaptureHook::ViewSize(int* width, int* height) const {
  *width = run_ ? run_->ViewWidth() : options_.Width;
  *height = run_ ? run_->ViewHeight() : options_.Height;
  return true;
}

void TCaptureHook::BeginFrame() {
  if (run_) run_->BeginFrame();
}

void TCaptureHook::EndFrame(int drawableWidth, int drawableHeight) {
  if (run_) run_->EndFrame(drawableWidth, drawableHeight);
}

// Without a run nothing holds frames back, so each is presented.
bool TCaptureHook::PresentsFrame() const { return !run_ || run_->ShownInWindow(); }

bool TCaptureHook::Done() const { return run_ && run_->Done(); }

int TCaptureHook::Finish() { return run_ ? run_->Finish() : 1; }

}  // namespace moxa::capture
