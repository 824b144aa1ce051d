#pragma once
// The offscreen framebuffer that capture renders into: colour with 8-bit
// alpha (the wipes blend with destination alpha) and a 24-bit depth buffer.
// Frames drawn there do not depend on the window: whether it is visible,
// covered or of another size.
//
// Antialiasing with N samples per pixel (1, 2, 4 or 8):
// - N samples the driver offers for a multisampled framebuffer
//   (GL_MAX_SAMPLES >= N): the show is drawn into a multisampled target of
//   the frame's size and resolved into the read-back target;
// - otherwise supersampling on a 2 x 2 grid: the show is drawn at twice the
//   frame's width and height, with N / 4 multisamples when N is 8, and each
//   frame pixel is the mean of its 2 x 2 drawn pixels (a linear blit at
//   exactly half the size).
// N = 1 draws straight into the read-back target, as before antialiasing
// existed. Every path is deterministic: the same frame gives the same bytes.
//
// Needs a current OpenGL context with the framebuffer-object entry points
// loaded (gr/opengl.h); everything goes through the binding.
#include <cstdint>
#include <string>
#include <vector>

namespace moxa::capture {

// How N samples per pixel are made on a driver offering `maxSamples`.
struct TAntialiasPlan {
  int Multisamples = 1;  // samples of the drawn target (1: not multisampled)
  int Supersample = 1;   // the drawn target is this many times the frame's width and height
};
TAntialiasPlan PlanAntialias(int samples, int maxSamples);

// Empty when a framebuffer of width x height fits the driver's limit on a
// side; otherwise the one-line error for the user, naming the capture size,
// the drawn size when supersampling makes it larger, and the limit.
std::string CheckFramebufferSize(int frameWidth, int frameHeight, int supersample, int driverLimit);

class TCaptureTarget {
 public:
  // Throws Error when the entry points are missing, the size is beyond the
  // driver's limit (CheckFramebufferSize) or a framebuffer is not complete.
  TCaptureTarget(int width, int height, int samples = 1);
  ~TCaptureTarget();
  TCaptureTarget(const TCaptureTarget&) = delete;
  TCaptureTarget& operator=(const TCaptureTarget&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The size the show is drawn at: the frame's, times the supersampling factor.
  int DrawWidth() const { return width_ * plan_.Supersample; }
  int DrawHeight() const { return height_ * plan_.Supersample; }
  const TAntialiasPlan& Plan() const { return plan_; }

  // Later drawing goes to the target (black all over when it is made; the
  // canvas paints the bars around the picture each frame).
  void Bind();
  // The target's pixels as RGB, top row first (OpenGL's rows run bottom-up).
  // `rgb` must hold Width x Height x 3 bytes.
  void ReadBack(std::vector<uint8_t>& rgb);
  // Copies the frame into the window's back buffer, scaled to its drawable
  // size, so a person watching sees the frames; leaves the target bound.
  void ShowInWindow(int windowWidth, int windowHeight);

 private:
  struct Framebuffer {
    unsigned Name = 0, Colour = 0, Depth = 0;
  };
  void Make(Framebuffer& fb, int width, int height, int samples, bool depth);
  void Release(Framebuffer& fb);
  void ReleaseAll();
  // Brings the drawn picture into the frame-sized read-back framebuffer.
  void Resolve();
  unsigned ReadFramebuffer() const;

  int width_;
  int height_;
  TAntialiasPlan plan_;
  Framebuffer draw_;       // what the show draws into
  Framebuffer between_;    // supersampling with multisamples: the resolved large picture
  Framebuffer frame_;      // the frame-sized read-back target, when draw_ is not
  bool resolved_ = false;      // frame_ holds the frame drawn since Bind
  std::vector<uint8_t> rows_;  // bottom-up scratch for glReadPixels
};

}  // namespace moxa::capture
