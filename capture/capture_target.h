#pragma once
// The offscreen framebuffer that capture renders into: colour with 8-bit
// alpha (the wipes blend with destination alpha) and a 24-bit depth buffer.
// Frames drawn there do not depend on the window: whether it is visible,
// covered or of another size.
//
// Antialiasing with N samples per pixel (1, 2, 4 or 8) is made of
// multisampling (a multisampled target resolved into the read-back target)
// and supersampling on a 2 x 2 grid (the show drawn at twice the frame's
// width and height, each frame pixel the mean of its 2 x 2 drawn pixels: a
// linear blit at exactly half the size), using the sample counts the driver
// really makes: a driver may make 4 samples when asked for 2. The target
// takes the first plan it can make of AntialiasPlans: the fewest samples per
// pixel at or above N, else the most below N; a plan beyond the driver's side
// limit or one it cannot make (llvmpipe refuses a buffer over 1 GiB) is passed
// over, with a debug line saying what was used. N = 1 draws straight into the
// read-back target, as before antialiasing existed. Every path is
// deterministic: the same frame gives the same bytes.
//
// Needs a current OpenGL context with the framebuffer-object entry points
// loaded (gr/opengl.h); everything goes through the binding.
#include <cstdint>
#include <string>
#include <vector>

namespace moxa::capture {

// How a frame's samples per pixel are made.
struct TAntialiasPlan {
  int Multisamples = 1;  // samples of the drawn target (1: not multisampled)
  int Supersample = 1;   // the drawn target is this many times the frame's width and height
  int SamplesPerPixel() const { return Multisamples * Supersample * Supersample; }
  bool operator==(const TAntialiasPlan& other) const {
    return Multisamples == other.Multisamples && Supersample == other.Supersample;
  }
};

// Every plan for `samples` per pixel on a driver that makes the multisample
// counts `offered` (counts above 1 it really gives), best first: those with
// at least `samples` per pixel, fewest first, then those with fewer, most
// first; of two with as many, the one drawn at the frame's size. The last is
// always one sample at the frame's size.
std::vector<TAntialiasPlan> AntialiasPlans(int samples, const std::vector<int>& offered);
// The first of AntialiasPlans for a driver offering every power of two up
// to `maxSamples`.
TAntialiasPlan PlanAntialias(int samples, int maxSamples);

// The bytes of the framebuffers a plan makes for a frame of width x height
// (colour and depth, 4 bytes a sample each; the resolve targets).
uint64_t FramebufferBytes(const TAntialiasPlan& plan, int width, int height);

// Empty when a framebuffer of width x height fits the driver's limit on a
// side; otherwise the one-line error for the user, naming the capture size,
// the drawn size when supersampling makes it larger, and the limit.
std::string CheckFramebufferSize(int frameWidth, int frameHeight, int supersample, int driverLimit);

class TCaptureTarget {
 public:
  // Throws Error when the entry points are missing, or when not even one
  // sample at the frame's size can be made: the frame is beyond the driver's
  // limit (CheckFramebufferSize) or its framebuffer is not complete.
  TCaptureTarget(int width, int height, int samples = 1);
  ~TCaptureTarget();
  TCaptureTarget(const TCaptureTarget&) = delete;
  TCaptureTarget& operator=(const TCaptureTarget&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The size the show is drawn at: the frame's, times the supersampling factor.
  int DrawWidth() const { return width_ * plan_.Supersample; }
  int DrawHeight() const { return height_ * plan_.Supersample; }
  // The plan used, with the multisamples the driver really made.
  const TAntialiasPlan& Plan() const { return plan_; }
  int SamplesPerPixel() const { return plan_.SamplesPerPixel(); }
  // "4 samples per pixel (4 multisamples), 6144x6144, 1.27 GB": what was made.
  std::string Describe() const;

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
  // Makes the plan's framebuffers; throws Error (leaving none) when one is not complete.
  void MakePlan(const TAntialiasPlan& plan);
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
