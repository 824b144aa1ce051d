/*
 * Captures a range of show frames through an offscreen target and hands the pixels to up to three
 * outputs: PNG files, a video and a contact sheet. The constructor fixes the range, Start opens
 * the outputs the options name, and BeginFrame and EndFrame then bracket each drawn frame.
 * WriteFrame passes one buffer through the outputs in turn, and Finish closes them and tells
 * whether the whole range was written.
 */
#include "runtime/capture_run.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <thread>

#include "gr/opengl.h"
#include "platform/error.h"
#include "runtime/capture_target.h"

namespace moxa::runtime {
namespace {

constexpr const char* kSoundtrack = "klumpa-song.mp3";
constexpr size_t kQueuedFrames = 6;

double RangeEnd(const TCaptureOptions& options, double showEndSeconds) {
  return options.To ? *options.To : showEndSeconds;
}

void MakeFolder(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  // The folder itself is tested, not the error code, so one that already exists passes; the code
  // only adds detail to the message.
  if (!std::filesystem::is_directory(dir))
    throw platform::Error("Cannot make the capture folder " + dir +
                          (error ? ": " + error.message() : std::string()));
}

}  // namespace

int CaptureEncoderThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown, and testing cores > 1 first keeps
  // the unsigned subtraction from wrapping. So 0 or 1 core gives 1 thread, 4 give 3, and 8 give 4.
  return static_cast<int>(std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u));
}

// progress_ is built from schedule_, so schedule_ must stay declared before it in the class.
TCaptureRun::TCaptureRun(const TCaptureOptions& options, double showEndSeconds,
                         std::ostream& progress, bool terminal)
    : options_(options),
      schedule_(options.Fps, options.From, RangeEnd(options, showEndSeconds)),
      progress_(progress, terminal, schedule_.FrameCount()),
      message_(progress) {
  if (schedule_.FrameCount() == 0)
    throw platform::Error("Nothing to capture: the show ends at " + std::to_string(showEndSeconds) +
                          " s, the capture range holds no frame");
}

// Defined here because deleting target_ needs the complete TCaptureTarget, which the header only
// declares.
TCaptureRun::~TCaptureRun() = default;

void TCaptureRun::Start() {
  if (!options_.FrameDir.empty()) {
    MakeFolder(options_.FrameDir);
    frames_ = std::make_unique<TPngFrameWriter>(options_.FrameDir, CaptureEncoderThreads(), kQueuedFrames);
  }
  if (!options_.ContactSheet.empty()) sheet_ = std::make_unique<TContactSheet>(schedule_.WholeSecondCount());
  target_ = std::make_unique<TCaptureTarget>(kCaptureWidth, kCaptureHeight);
  if (!options_.VideoFile.empty()) {
    const std::string soundtrack = std::filesystem::is_regular_file(kSoundtrack) ? kSoundtrack : "";
    video_ = std::make_unique<TVideoPipe>(VideoArguments(options_.VideoFile, schedule_.Fps(),
                                                         schedule_.ShowSeconds(schedule_.FirstFrame()),
                                                         schedule_.DurationSeconds(), soundtrack));
  }
  if (gr::GLWindowSystem.SetSwapInterval) gr::GLWindowSystem.SetSwapInterval(0);
  scratch_.assign(kFrameBytes, 0);
  started_ = std::chrono::steady_clock::now();
}

void TCaptureRun::BeginFrame() { target_->Bind(); }

void TCaptureRun::EndFrame(int windowWidth, int windowHeight) {
  if (schedule_.IsWritten(showFrame_)) WriteFrame();
  target_->ShowInWindow(windowWidth, windowHeight);
  ++showFrame_;
}

void TCaptureRun::WriteFrame() {
  TRgbFrame frame = frames_ ? frames_->TakeBuffer() : std::move(scratch_);
  target_->ReadBack(frame);
  if (video_) video_->Write(frame);
  if (sheet_) sheet_->AddTile(schedule_.TileOf(showFrame_), frame);
  // The buffer is moved into Submit, so this comes after the other outputs have read it. Frames
  // are numbered from the start of the range: with a first frame of 250, show frame 253 goes in as
  // 3.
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

int TCaptureRun::Finish() {
  if (frames_) frames_->Finish();
  if (video_) video_->Finish();
  if (sheet_) sheet_->Write(options_.ContactSheet);
  progress_.Finish(written_, Elapsed());
  if (written_ == schedule_.FrameCount()) return 0;
  message_ << "capture: stopped early, " << written_ << " of " << schedule_.FrameCount()
           << " frames written" << std::endl;
  return 1;
}

}  // namespace moxa::runtime
