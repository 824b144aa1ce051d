/*
 * Turns captured frames into numbered PNG files, a video made by ffmpeg, or one picture of small
 * tiles. The PNG writer gathers equal neighbouring frames into a run on the submitting thread,
 * then passes runs through a bounded queue to worker threads, which give the pixel buffers back
 * for reuse. Finish has to be called to learn of a late write error, since destruction writes what
 * is left but reports nothing. The contact sheet stays in memory until it is written.
 */
#include "capture/capture_output.h"

#include <algorithm>
#include <cstdio>

#include "platform/error.h"
#include "platform/png_writer.h"
#include "platform/process.h"

namespace moxa::capture {

TPngFrameWriter::TPngFrameWriter(std::string dir, int threads, size_t maxQueued, int width, int height)
    : dir_(std::move(dir)), maxQueued_(std::max<size_t>(maxQueued, 1)), width_(width), height_(height) {
  try {
    for (int i = 0; i < std::max(threads, 1); ++i) workers_.emplace_back([this] { Work(); });
  } catch (...) {
    Stop();  // the workers already started must be joined before the error leaves
    throw;
  }
}

TPngFrameWriter::~TPngFrameWriter() { Stop(); }

// Workers leave only when jobs_ is empty, so the queue is drained before the joins return. The
// last run is added without waiting for space, and is dropped after an error.
void TPngFrameWriter::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // What was submitted is written even when the capture ends early.
    if (run_ && !error_) jobs_.push_back(std::move(*run_));
    run_.reset();
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

// A reused buffer still holds its old picture, so the caller has to overwrite all of it.
TRgbFrame TPngFrameWriter::TakeBuffer() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (spare_.empty()) return TRgbFrame(FrameBytes(width_, height_));
  TRgbFrame frame = std::move(spare_.back());
  spare_.pop_back();
  return frame;
}

bool TPngFrameWriter::ExtendsRun(int64_t index, const TRgbFrame& frame) const {
  return run_ && run_->Index + run_->Count == index && run_->Frame == frame;
}

// If frames 10 to 12 are equal and 13 differs, run_ grows to a count of 3 and is queued only when
// 13 arrives and starts the next run.
void TPngFrameWriter::Submit(int64_t index, TRgbFrame frame) {
  // run_ belongs to the submitting thread (workers only see queued runs), so
  // the frame-sized comparison runs without holding the workers up.
  const bool repeat = ExtendsRun(index, frame);
  std::unique_lock<std::mutex> lock(mutex_);
  RethrowError();
  if (repeat) {
    ++run_->Count;
    spare_.push_back(std::move(frame));
    return;
  }
  if (run_) Queue(lock, std::move(*run_));
  run_ = Job{index, 1, std::move(frame)};
}

void TPngFrameWriter::Queue(std::unique_lock<std::mutex>& lock, Job job) {
  // This wait bounds the memory held in unwritten frames when encoding is slower than drawing.
  space_.wait(lock, [this] { return jobs_.size() < maxQueued_ || error_; });
  RethrowError();
  jobs_.push_back(std::move(job));
  wake_.notify_one();
}

void TPngFrameWriter::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (run_) {
    Job job = std::move(*run_);
    run_.reset();
    Queue(lock, std::move(job));
  }
  // A job being written has already left jobs_, so busy_ must be 0 as well before all the files
  // are there.
  space_.wait(lock, [this] { return (jobs_.empty() && busy_ == 0) || error_; });
  RethrowError();
}

// Call with mutex_ held. error_ is not cleared, so later calls to Submit and Finish throw it
// again.
void TPngFrameWriter::RethrowError() {
  if (error_) std::rethrow_exception(error_);
}

void TPngFrameWriter::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    ++busy_;
    lock.unlock();
    // Encoding and writing run without the lock, so workers overlap. An exception leaving the
    // thread function would end the program, so the first one is kept for the submitting thread to
    // rethrow.
    std::exception_ptr failure;
    try {
      WriteRun(job);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    --busy_;
    if (failure && !error_) error_ = failure;
    spare_.push_back(std::move(job.Frame));
    space_.notify_all();
  }
}

void TPngFrameWriter::WriteRun(const Job& job) const {
  const std::vector<uint8_t> png = platform::EncodePng(job.Frame, width_, height_);
  // Frames come by the thousand and a capture can be run again: each is
  // written whole, and flushed when the system sees fit.
  for (int64_t i = 0; i < job.Count; ++i)
    platform::WriteFileBytes(dir_ + "/" + FrameFileName(job.Index + i), png, platform::TFlush::Later);
}

namespace {

std::string Seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

}  // namespace

// ffmpeg applies options to the input that follows them, so -ss and -t must stay between the two
// inputs: they cut the soundtrack, not the raw frames. The order also numbers the inputs, pipe 0
// and soundtrack 1, which the -map options rely on. -y is needed because stdin carries frames and
// cannot answer a prompt about overwriting.
std::vector<std::string> VideoArguments(const std::string& videoFile, int fps, double fromSeconds,
                                        double durationSeconds, const std::string& soundtrack, int width,
                                        int height) {
  std::vector<std::string> args = {
      "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
      "-f", "rawvideo", "-pixel_format", "rgb24",
      "-video_size", std::to_string(width) + "x" + std::to_string(height),
      "-framerate", std::to_string(fps), "-i", "pipe:0"};
  if (!soundtrack.empty()) {
    args.insert(args.end(), {"-ss", Seconds(fromSeconds), "-t", Seconds(durationSeconds), "-i",
                             "file:" + soundtrack});
  }
  args.insert(args.end(), {"-map", "0:v:0"});
  if (!soundtrack.empty()) args.insert(args.end(), {"-map", "1:a:0", "-c:a", "aac", "-b:a", "192k"});
  args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt",
                           "yuv420p", "-movflags", "+faststart", "file:" + videoFile});
  return args;
}

TVideoPipe::TVideoPipe(const std::vector<std::string>& arguments)
    : process_(std::make_unique<platform::ChildProcess>(arguments)) {}

TVideoPipe::~TVideoPipe() = default;

void TVideoPipe::Write(const TRgbFrame& frame) {
  if (!process_->Write(frame.data(), frame.size()))
    throw platform::Error("ffmpeg stopped taking frames (exit status " + std::to_string(process_->Finish()) + ")");
}

void TVideoPipe::Finish() {
  const int status = process_->Finish();
  if (status != 0) throw platform::Error("ffmpeg failed to make the video (exit status " + std::to_string(status) + ")");
}

// factor_ is the frame width over kTileWidth to the nearest whole number, at least 1, so tiles
// come out near that width, not exactly on it. Tiles that are never added keep the background
// value 24.
TContactSheet::TContactSheet(int64_t tiles, int frameWidth, int frameHeight)
    : tiles_(std::clamp<int64_t>(tiles, 1, kMaxTiles)),
      frameWidth_(frameWidth),
      frameHeight_(frameHeight),
      factor_(std::max(1, (frameWidth + kTileWidth / 2) / kTileWidth)),
      tileWidth_(std::max(1, frameWidth / factor_)),
      tileHeight_(std::max(1, frameHeight / factor_)) {
  const int64_t columns = std::min<int64_t>(tiles_, kSheetColumns);
  const int64_t rows = (tiles_ + kSheetColumns - 1) / kSheetColumns;
  width_ = static_cast<int>(columns * (tileWidth_ + kGap) + kGap);
  height_ = static_cast<int>(rows * (tileHeight_ + kGap) + kGap);
  pixels_.assign(static_cast<size_t>(width_) * height_ * 3, 24);
}

void TContactSheet::AddTile(int64_t tile, const TRgbFrame& frame) {
  // TileOf gives -1 for a frame that is no tile, and such a call ends here, as do tiles past the
  // kMaxTiles limit.
  if (tile < 0 || tile >= tiles_ || frame.size() != FrameBytes(frameWidth_, frameHeight_)) return;
  const int left = static_cast<int>(tile % kSheetColumns) * (tileWidth_ + kGap) + kGap;
  const int top = static_cast<int>(tile / kSheetColumns) * (tileHeight_ + kGap) + kGap;
  const unsigned count = static_cast<unsigned>(factor_ * factor_);
  for (int y = 0; y < tileHeight_; ++y) {
    for (int x = 0; x < tileWidth_; ++x) {
      uint8_t* out = &pixels_[(static_cast<size_t>(top + y) * width_ + left + x) * 3];
      for (int c = 0; c < 3; ++c) {
        unsigned sum = 0;
        for (int dy = 0; dy < factor_; ++dy)
          for (int dx = 0; dx < factor_; ++dx)
            sum += frame[(static_cast<size_t>(y * factor_ + dy) * frameWidth_ + x * factor_ + dx) * 3 + c];
        // Adding half the divisor rounds to nearest: with factor_ 2, samples 10, 10, 10 and 12 sum
        // to 42, and 44 / 4 gives 11.
        out[c] = static_cast<uint8_t>((sum + count / 2) / count);
      }
    }
  }
}

void TContactSheet::Write(const std::string& path) const {
  platform::WritePngFile(path, pixels_, width_, height_, 6);
}

}  // namespace moxa::capture
