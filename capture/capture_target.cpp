#include "capture/capture_target.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "gr/opengl.h"
#include "platform/error.h"

namespace moxa::capture {
namespace {

using gr::GL;

bool FramebufferEntryPointsLoaded() {
  return GL.glGenFramebuffers && GL.glBindFramebuffer && GL.glFramebufferRenderbuffer &&
         GL.glGenRenderbuffers && GL.glBindRenderbuffer && GL.glRenderbufferStorage &&
         GL.glCheckFramebufferStatus && GL.glDeleteFramebuffers && GL.glDeleteRenderbuffers &&
         GL.glReadPixels && GL.glPixelStorei;
}

}  // namespace

TCaptureTarget::TCaptureTarget(int width, int height)
    : width_(width), height_(height), rows_(static_cast<size_t>(width) * height * 3) {
  if (!FramebufferEntryPointsLoaded())
    throw platform::Error("Capture needs OpenGL framebuffer objects, which this OpenGL does not offer");
  GL.glGenRenderbuffers(1, &colour_);
  GL.glBindRenderbuffer(GL_RENDERBUFFER, colour_);
  GL.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
  GL.glGenRenderbuffers(1, &depth_);
  GL.glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  GL.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width_, height_);
  GL.glBindRenderbuffer(GL_RENDERBUFFER, 0);
  GL.glGenFramebuffers(1, &framebuffer_);
  GL.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  const GLenum status = GL.glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Release();  // the destructor does not run for a constructor that throws
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", status);
    throw platform::Error(std::string("The capture framebuffer is not complete (status ") + code + ")");
  }
}

TCaptureTarget::~TCaptureTarget() { Release(); }

// Drawing goes back to the window, and the target's objects are freed.
void TCaptureTarget::Release() {
  if (GL.glBindFramebuffer) GL.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (GL.glDeleteFramebuffers && framebuffer_) GL.glDeleteFramebuffers(1, &framebuffer_);
  if (GL.glDeleteRenderbuffers) {
    if (colour_) GL.glDeleteRenderbuffers(1, &colour_);
    if (depth_) GL.glDeleteRenderbuffers(1, &depth_);
  }
}

void TCaptureTarget::Bind() { GL.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_); }

void TCaptureTarget::ReadBack(std::vector<uint8_t>& rgb) {
  const size_t rowBytes = static_cast<size_t>(width_) * 3;
  if (rgb.size() != rowBytes * height_) throw platform::Error("Capture frame buffer has the wrong size");
  GL.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GL.glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, rows_.data());
  for (int y = 0; y < height_; ++y)
    std::memcpy(&rgb[static_cast<size_t>(y) * rowBytes],
                &rows_[static_cast<size_t>(height_ - 1 - y) * rowBytes], rowBytes);
}

void TCaptureTarget::ShowInWindow(int windowWidth, int windowHeight) {
  if (!GL.glBlitFramebuffer || windowWidth <= 0 || windowHeight <= 0) return;
  GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  GL.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  GL.glBlitFramebuffer(0, 0, width_, height_, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                       GL_LINEAR);
  GL.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

}  // namespace moxa::capture
