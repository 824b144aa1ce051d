#include "capture/capture_target.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "gr/opengl.h"
#include "platform/error.h"

namespace moxa::capture {
namespace {

using gr::GL;

constexpr int kSupersample = 2;

bool FramebufferEntryPointsLoaded() {
  return GL.glGenFramebuffers && GL.glBindFramebuffer && GL.glFramebufferRenderbuffer &&
         GL.glGenRenderbuffers && GL.glBindRenderbuffer && GL.glRenderbufferStorage &&
         GL.glCheckFramebufferStatus && GL.glDeleteFramebuffers && GL.glDeleteRenderbuffers &&
         GL.glReadPixels && GL.glPixelStorei;
}

GLint Integer(GLenum name) {
  GLint values[2] = {0, 0};
  GL.glGetIntegerv(name, values);
  return values[0];
}

// The largest side OpenGL draws into: the renderbuffer and viewport limits.
int DriverSideLimit() {
  GLint viewport[2] = {0, 0};
  GL.glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  int limit = Integer(GL_MAX_RENDERBUFFER_SIZE);
  if (viewport[0] > 0) limit = std::min(limit, static_cast<int>(viewport[0]));
  if (viewport[1] > 0) limit = std::min(limit, static_cast<int>(viewport[1]));
  return limit;
}

void Storage(int samples, GLenum format, int width, int height) {
  if (samples > 1)
    GL.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
  else
    GL.glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
}

}  // namespace

TAntialiasPlan PlanAntialias(int samples, int maxSamples) {
  if (samples <= 1) return {};
  if (samples <= maxSamples) return {samples, 1};
  const int rest = samples / (kSupersample * kSupersample);
  return {rest > 1 && rest <= maxSamples ? rest : 1, kSupersample};
}

std::string CheckFramebufferSize(int frameWidth, int frameHeight, int supersample, int driverLimit) {
  const int width = frameWidth * supersample, height = frameHeight * supersample;
  if (width <= driverLimit && height <= driverLimit) return {};
  std::string text = "Cannot capture at " + std::to_string(frameWidth) + "x" + std::to_string(frameHeight);
  if (supersample > 1)
    text += " with this antialiasing (drawn at " + std::to_string(width) + "x" + std::to_string(height) + ")";
  return text + ": this OpenGL driver makes framebuffers of at most " + std::to_string(driverLimit) + " pixels a side";
}

TCaptureTarget::TCaptureTarget(int width, int height, int samples)
    : width_(width), height_(height), rows_(static_cast<size_t>(width) * height * 3) {
  if (!FramebufferEntryPointsLoaded())
    throw platform::Error("Capture needs OpenGL framebuffer objects, which this OpenGL does not offer");
  const bool canResolve = GL.glBlitFramebuffer != nullptr;
  const int maxSamples = canResolve && GL.glRenderbufferStorageMultisample ? Integer(GL_MAX_SAMPLES) : 0;
  plan_ = canResolve ? PlanAntialias(samples, maxSamples) : TAntialiasPlan{};
  const std::string tooLarge = CheckFramebufferSize(width_, height_, plan_.Supersample, DriverSideLimit());
  if (!tooLarge.empty()) throw platform::Error(tooLarge);
  try {
    Make(draw_, DrawWidth(), DrawHeight(), plan_.Multisamples, true);
    if (plan_.Supersample > 1 && plan_.Multisamples > 1) Make(between_, DrawWidth(), DrawHeight(), 1, false);
    if (plan_.Supersample > 1 || plan_.Multisamples > 1) Make(frame_, width_, height_, 1, false);
  } catch (...) {
    ReleaseAll();  // the destructor does not run for a constructor that throws
    throw;
  }
  for (const Framebuffer* fb : {&frame_, &between_, &draw_}) {
    if (fb->Name == 0) continue;
    GL.glBindFramebuffer(GL_FRAMEBUFFER, fb->Name);
    GL.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    GL.glClear(GL_COLOR_BUFFER_BIT | (fb->Depth ? GL_DEPTH_BUFFER_BIT : 0));
  }
}

TCaptureTarget::~TCaptureTarget() { ReleaseAll(); }

void TCaptureTarget::Make(Framebuffer& fb, int width, int height, int samples, bool depth) {
  GL.glGenRenderbuffers(1, &fb.Colour);
  GL.glBindRenderbuffer(GL_RENDERBUFFER, fb.Colour);
  Storage(samples, GL_RGBA8, width, height);
  if (depth) {
    GL.glGenRenderbuffers(1, &fb.Depth);
    GL.glBindRenderbuffer(GL_RENDERBUFFER, fb.Depth);
    Storage(samples, GL_DEPTH_COMPONENT24, width, height);
  }
  GL.glBindRenderbuffer(GL_RENDERBUFFER, 0);
  GL.glGenFramebuffers(1, &fb.Name);
  GL.glBindFramebuffer(GL_FRAMEBUFFER, fb.Name);
  GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, fb.Colour);
  if (depth) GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fb.Depth);
  const GLenum status = GL.glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", status);
    throw platform::Error(std::string("The capture framebuffer is not complete (status ") + code + ", " +
                          std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(samples) +
                          (samples == 1 ? " sample)" : " samples)"));
  }
}

void TCaptureTarget::Release(Framebuffer& fb) {
  if (GL.glDeleteFramebuffers && fb.Name) GL.glDeleteFramebuffers(1, &fb.Name);
  if (GL.glDeleteRenderbuffers) {
    if (fb.Colour) GL.glDeleteRenderbuffers(1, &fb.Colour);
    if (fb.Depth) GL.glDeleteRenderbuffers(1, &fb.Depth);
  }
  fb = Framebuffer{};
}

// Drawing goes back to the window, and the target's objects are freed.
void TCaptureTarget::ReleaseAll() {
  if (GL.glBindFramebuffer) GL.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  Release(draw_);
  Release(between_);
  Release(frame_);
}

void TCaptureTarget::Bind() {
  resolved_ = false;
  GL.glBindFramebuffer(GL_FRAMEBUFFER, draw_.Name);
}

unsigned TCaptureTarget::ReadFramebuffer() const { return frame_.Name ? frame_.Name : draw_.Name; }

// Blits are cut by the scissor box, which the canvas sets to the picture's
// rectangle: it is off while resolving and back on after.
void TCaptureTarget::Resolve() {
  if (frame_.Name == 0 || resolved_) return;
  resolved_ = true;
  const bool scissor = GL.glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  if (scissor) GL.glDisable(GL_SCISSOR_TEST);
  unsigned source = draw_.Name;
  if (between_.Name) {
    GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, draw_.Name);
    GL.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, between_.Name);
    GL.glBlitFramebuffer(0, 0, DrawWidth(), DrawHeight(), 0, 0, DrawWidth(), DrawHeight(), GL_COLOR_BUFFER_BIT,
                         GL_NEAREST);
    source = between_.Name;
  }
  GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  GL.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame_.Name);
  // At exactly half the size a linear blit samples each frame pixel's centre
  // where its four drawn pixels meet: their mean. A multisampled source is
  // resolved at the same size.
  GL.glBlitFramebuffer(0, 0, DrawWidth(), DrawHeight(), 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                       plan_.Supersample > 1 ? GL_LINEAR : GL_NEAREST);
  GL.glBindFramebuffer(GL_FRAMEBUFFER, draw_.Name);
  if (scissor) GL.glEnable(GL_SCISSOR_TEST);
}

void TCaptureTarget::ReadBack(std::vector<uint8_t>& rgb) {
  const size_t rowBytes = static_cast<size_t>(width_) * 3;
  if (rgb.size() != rowBytes * height_) throw platform::Error("Capture frame buffer has the wrong size");
  Resolve();
  GL.glBindFramebuffer(GL_FRAMEBUFFER, ReadFramebuffer());
  GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GL.glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, rows_.data());
  for (int y = 0; y < height_; ++y)
    std::memcpy(&rgb[static_cast<size_t>(y) * rowBytes],
                &rows_[static_cast<size_t>(height_ - 1 - y) * rowBytes], rowBytes);
  GL.glBindFramebuffer(GL_FRAMEBUFFER, draw_.Name);
}

void TCaptureTarget::ShowInWindow(int windowWidth, int windowHeight) {
  if (!GL.glBlitFramebuffer || windowWidth <= 0 || windowHeight <= 0) return;
  Resolve();
  const bool scissor = GL.glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  if (scissor) GL.glDisable(GL_SCISSOR_TEST);
  GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, ReadFramebuffer());
  GL.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  GL.glBlitFramebuffer(0, 0, width_, height_, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  GL.glBindFramebuffer(GL_FRAMEBUFFER, draw_.Name);
  if (scissor) GL.glEnable(GL_SCISSOR_TEST);
}

}  // namespace moxa::capture
