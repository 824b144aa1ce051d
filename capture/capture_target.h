#pragma once
// The offscreen framebuffer that capture renders into: a colour renderbuffer
// with 8-bit alpha (the wipes blend with destination alpha) and a 24-bit depth
// buffer, of the capture size. Frames drawn there do not depend on the window:
// whether it is visible, covered or of another size.
//
// Needs a current OpenGL context with the framebuffer-object entry points
// loaded (gr/opengl.h); everything goes through the binding.
#include <cstdint>
#include <vector>

namespace moxa::capture {

class TCaptureTarget {
 public:
  // Throws Error when the entry points are missing or the framebuffer is not complete.
  TCaptureTarget(int width, int height);
  ~TCaptureTarget();
  TCaptureTarget(const TCaptureTarget&) = delete;
  TCaptureTarget& operator=(const TCaptureTarget&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }

  // Later drawing goes to the target.
  void Bind();
  // The target's pixels as RGB, top row first (OpenGL's rows run bottom-up).
  // `rgb` must hold Width x Height x 3 bytes.
  void ReadBack(std::vector<uint8_t>& rgb);
  // Copies the target into the window's back buffer, scaled to its drawable
  // size, so a person watching sees the frames; leaves the target bound.
  void ShowInWindow(int windowWidth, int windowHeight);

 private:
  void Release();

  int width_;
  int height_;
  unsigned framebuffer_ = 0;
  unsigned colour_ = 0;
  unsigned depth_ = 0;
  std::vector<uint8_t> rows_;  // bottom-up scratch for glReadPixels
};

}  // namespace moxa::capture
