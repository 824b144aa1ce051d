#pragma once
// Where captured frames go: PNG files written on worker threads, a video made
// by ffmpeg from raw frames on its standard input, and a contact sheet of one
// tile per second of show. Frames are RGB, top row first, of the capture's
// size (kCaptureWidth x kCaptureHeight unless given).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture.h"

namespace moxa::platform {
class ChildProcess;
}

namespace moxa::capture {

using TRgbFrame = std::vector<uint8_t>;

// The bytes of an RGB frame of the given size.
constexpr size_t FrameBytes(int width, int height) { return static_cast<size_t>(width) * height * 3; }
constexpr size_t kFrameBytes = FrameBytes(kCaptureWidth, kCaptureHeight);

// Writes DIR/frame-NNNNNN.png. Encoding runs on `threads` workers; at most
// `maxQueued` frames wait, so memory stays bounded when encoding is slower than
// rendering. The first write error is raised by the next Submit or by Finish.
//
// A frame byte-identical to the one submitted just before it (the next index)
// is not encoded again: a run of equal frames is encoded once and its bytes
// written to every file of the run. Still pictures hold for many frames, so
// this skips about a third of the show's encodings. A run is handed to the
// workers when a different frame arrives, or by Finish.
class TPngFrameWriter {
 public:
  TPngFrameWriter(std::string dir, int threads, size_t maxQueued, int width = kCaptureWidth,
                  int height = kCaptureHeight);
  ~TPngFrameWriter();
  TPngFrameWriter(const TPngFrameWriter&) = delete;
  TPngFrameWriter& operator=(const TPngFrameWriter&) = delete;

  // A frame-sized buffer, reused from frames already written when possible.
  TRgbFrame TakeBuffer();
  void Submit(int64_t index, TRgbFrame frame);
  // Waits until every submitted frame is on disk; throws the first error.
  void Finish();

 private:
  struct Job {
    int64_t Index;
    int64_t Count;  // files Index .. Index + Count - 1 all hold Frame
    TRgbFrame Frame;
  };
  bool ExtendsRun(int64_t index, const TRgbFrame& frame) const;
  void Queue(std::unique_lock<std::mutex>& lock, Job job);
  void WriteRun(const Job& job) const;
  void Work();
  void Stop();  // lets the workers write what is queued and joins them
  void RethrowError();

  std::string dir_;
  size_t maxQueued_;
  int width_;
  int height_;
  std::mutex mutex_;
  std::condition_variable wake_;   // workers: a job or the stop flag
  std::condition_variable space_;  // Submit and Finish: a job left the queue or finished
  std::deque<Job> jobs_;
  std::optional<Job> run_;  // the newest frame and its repeats, not yet queued
  std::vector<TRgbFrame> spare_;
  size_t busy_ = 0;
  bool stopping_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> workers_;
};

// The arguments of the ffmpeg run that turns raw rgb24 frames on standard
// input into an H.264 (yuv420p) video, with the soundtrack's matching part
// (from `fromSeconds`, `durationSeconds` long) when `soundtrack` is not empty.
// Paths go through ffmpeg's file: protocol, so no name is read as an option or URL.
std::vector<std::string> VideoArguments(const std::string& videoFile, int fps, double fromSeconds,
                                        double durationSeconds, const std::string& soundtrack,
                                        int width = kCaptureWidth, int height = kCaptureHeight);

class TVideoPipe {
 public:
  explicit TVideoPipe(const std::vector<std::string>& arguments);
  ~TVideoPipe();
  TVideoPipe(const TVideoPipe&) = delete;
  TVideoPipe& operator=(const TVideoPipe&) = delete;

  // Throws Error when ffmpeg no longer takes frames.
  void Write(const TRgbFrame& frame);
  // Ends the input, waits for ffmpeg; throws Error when it failed.
  void Finish();

 private:
  std::unique_ptr<platform::ChildProcess> process_;
};

// Tiles of the frame averaged down f x f, f the whole number that brings the
// frame's width nearest to 160 (at least 1): 160 x 120 for 640 x 480 frames,
// 160 x 90 for 1920 x 1080. In rows of kSheetColumns, so row r, column c
// shows second first + r x 10 + c of the show; a dark gap separates the
// tiles. At most kMaxTiles tiles (ten minutes of show); later seconds are
// left out, so the sheet's size stays bounded.
class TContactSheet {
 public:
  static constexpr int kSheetColumns = 10;
  static constexpr int64_t kMaxTiles = 600;
  static constexpr int kTileWidth = kCaptureWidth / 4;  // the tiles of 640 x 480 frames
  static constexpr int kTileHeight = kCaptureHeight / 4;
  static constexpr int kGap = 4;

  explicit TContactSheet(int64_t tiles, int frameWidth = kCaptureWidth, int frameHeight = kCaptureHeight);
  int TileWidth() const { return tileWidth_; }
  int TileHeight() const { return tileHeight_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Places a frame, averaged down, at tile `tile` (ignored out of range or
  // when the frame is not of the size given at construction).
  void AddTile(int64_t tile, const TRgbFrame& frame);
  const std::vector<uint8_t>& Pixels() const { return pixels_; }
  void Write(const std::string& path) const;

 private:
  int64_t tiles_;
  int frameWidth_;
  int frameHeight_;
  int factor_;
  int tileWidth_;
  int tileHeight_;
  int width_;
  int height_;
  std::vector<uint8_t> pixels_;
};

}  // namespace moxa::capture
