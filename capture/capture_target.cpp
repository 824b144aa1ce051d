/*
 * Draws the show offscreen and delivers each frame as RGB rows or as a picture in the window. The
 * constructor ranks antialiasing plans and keeps the first one the driver can make, built from up
 * to three framebuffers: draw_ takes the drawing, between_ holds its resolved samples at the same
 * size, and frame_ holds the final size. Each frame starts with Bind, which marks the resolved
 * picture as stale; ReadBack and ShowInWindow then share one Resolve between them. Both leave
 * draw_ bound, so drawing code never ends up on the window by accident. All of it needs the OpenGL
 * context current, destruction included.
 */
#include "capture/capture_target.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

#include "gr/opengl.h"
#include "platform/debug.h"
#include "platform/error.h"

namespace moxa::capture {
namespace {

using gr::GL;

// Counted per side, so each frame pixel is the mean of 2 x 2 = 4 drawn ones.
constexpr int kSupersample = 2;

// Blitting and multisampled storage are not in this list, because a plain target works without
// them; the constructor tests those two itself.
bool FramebufferEntryPointsLoaded() {
  return GL.glGenFramebuffers && GL.glBindFramebuffer && GL.glFramebufferRenderbuffer &&
         GL.glGenRenderbuffers && GL.glBindRenderbuffer && GL.glRenderbufferStorage &&
         GL.glCheckFramebufferStatus && GL.glDeleteFramebuffers && GL.glDeleteRenderbuffers &&
         GL.glReadPixels && GL.glPixelStorei;
}

// OpenGL writes nothing for a name it rejects, so such a query gives 0.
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
  // A zero means the query gave no answer, and taking it as a limit would refuse every size.
  if (viewport[0] > 0) limit = std::min(limit, static_cast<int>(viewport[0]));
  if (viewport[1] > 0) limit = std::min(limit, static_cast<int>(viewport[1]));
  return limit;
}

// The multisampled call is reached only for counts above 1. The constructor offers none of those
// when the entry point is absent, so no null pointer is called here.
void Storage(int samples, GLenum format, int width, int height) {
  if (samples > 1)
    GL.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
  else
    GL.glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
}

// A framebuffer the driver would not make leaves its errors (GL_OUT_OF_MEMORY)
// behind; the show's own error check must not take them for its own.
void DrainErrors() {
  // The count bounds the loop: without a usable context, glGetError may go on reporting an error
  // for ever.
  for (int i = 0; i < 64 && GL.glGetError() != GL_NO_ERROR; ++i) {
  }
}

// The probe only asks about sample counts, so a tiny buffer is enough and costs hardly any memory.
constexpr int kProbeSide = 16;

// The samples a multisampled framebuffer really has when `asked` are asked
// for (drivers may round up: llvmpipe makes 4 for 2); 0 when none is made.
int MadeSamples(int asked) {
  GLuint colour = 0, framebuffer = 0;
  GL.glGenRenderbuffers(1, &colour);
  GL.glBindRenderbuffer(GL_RENDERBUFFER, colour);
  Storage(asked, GL_RGBA8, kProbeSide, kProbeSide);
  GL.glBindRenderbuffer(GL_RENDERBUFFER, 0);
  GL.glGenFramebuffers(1, &framebuffer);
  GL.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  const bool complete = GL.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // GL_SAMPLES describes the framebuffer bound at this moment, so it has to be read before the
  // binding goes back to 0.
  const int made = complete ? Integer(GL_SAMPLES) : 0;
  GL.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GL.glDeleteFramebuffers(1, &framebuffer);
  GL.glDeleteRenderbuffers(1, &colour);
  DrainErrors();
  return made;
}

// The multisample counts above 1 the driver really makes, ascending.
std::vector<int> OfferedMultisamples(int maxSamples) {
  std::vector<int> offered;
  // Counts are asked for in powers of two. If the driver makes 4 for both 2 and 4, the list holds
  // a single 4; with a maximum of 0 or 1 nothing is probed and the list is empty.
  for (int asked = 2; asked <= maxSamples; asked *= 2) {
    const int made = MadeSamples(asked);
    if (made > 1 && std::find(offered.begin(), offered.end(), made) == offered.end()) offered.push_back(made);
  }
  std::sort(offered.begin(), offered.end());
  return offered;
}

std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

std::string Megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

std::string DescribePlan(const TAntialiasPlan& plan, int width, int height) {
  const int samples = plan.SamplesPerPixel();
  std::string text = std::to_string(samples) + (samples == 1 ? " sample" : " samples") + " per pixel";
  if (plan.Supersample > 1)
    text += " (" + (plan.Multisamples > 1 ? std::to_string(plan.Multisamples) + " multisamples at " : std::string()) +
            "2 x 2 supersampling)";
  else if (plan.Multisamples > 1)
    text += " (multisampled)";
  return text + ", drawn at " + Size(width * plan.Supersample, height * plan.Supersample) + ", " +
         Megabytes(FramebufferBytes(plan, width, height));
}

}  // namespace

// Returns the plans in the order they should be tried. The list is never empty, so callers may
// take its front: a count of 1 is always among those combined with each supersampling factor,
// whatever the driver offers.
std::vector<TAntialiasPlan> AntialiasPlans(int samples, const std::vector<int>& offered) {
  if (samples <= 1) return {TAntialiasPlan{}};
  std::vector<int> counts = {1};
  for (int count : offered)
    if (count > 1 && std::find(counts.begin(), counts.end(), count) == counts.end()) counts.push_back(count);
  std::vector<TAntialiasPlan> plans;
  for (int supersample : {1, kSupersample})
    for (int count : counts) plans.push_back({count, supersample});
  // Enough samples first, fewest of them; then the most of the rest.
  const auto rank = [samples](const TAntialiasPlan& plan) {
    const int made = plan.SamplesPerPixel();
    // Plans that reach the request sort by fewest samples, the others by most, hence the minus
    // sign. If plans make 1, 4, 4 and 16 samples, a request for 8 tries 16, both 4s, then 1.
    // Between equals the smaller supersampling factor wins, as it draws fewer pixels.
    return std::make_tuple(made >= samples ? 0 : 1, made >= samples ? made : -made, plan.Supersample);
  };
  std::stable_sort(plans.begin(), plans.end(),
                   [&rank](const TAntialiasPlan& a, const TAntialiasPlan& b) { return rank(a) < rank(b); });
  return plans;
}

// Assumes the driver makes exactly the powers of two up to the maximum, for example 2, 4 and 8 for
// 8. It asks OpenGL nothing, so it works without a context.
TAntialiasPlan PlanAntialias(int samples, int maxSamples) {
  std::vector<int> offered;
  for (int count = 2; count <= maxSamples; count *= 2) offered.push_back(count);
  return AntialiasPlans(samples, offered).front();
}

uint64_t FramebufferBytes(const TAntialiasPlan& plan, int width, int height) {
  constexpr uint64_t kColour = 4, kDepth = 4;
  const uint64_t frame = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t drawn = frame * plan.Supersample * plan.Supersample;
  uint64_t bytes = drawn * plan.Multisamples * (kColour + kDepth);
  if (plan.Supersample > 1 && plan.Multisamples > 1) bytes += drawn * kColour;
  if (plan.Supersample > 1 || plan.Multisamples > 1) bytes += frame * kColour;
  return bytes;
}

// An empty result means the size fits. With a limit of 16384, a frame 10000 wide fits as it is but
// not at a factor of 2, where it is drawn 20000 wide.
std::string CheckFramebufferSize(int frameWidth, int frameHeight, int supersample, int driverLimit) {
  const int width = frameWidth * supersample, height = frameHeight * supersample;
  if (width <= driverLimit && height <= driverLimit) return {};
  std::string text = "Cannot capture at " + std::to_string(frameWidth) + "x" + std::to_string(frameHeight);
  if (supersample > 1)
    text += " with this antialiasing (drawn at " + std::to_string(width) + "x" + std::to_string(height) + ")";
  return text + ": this OpenGL driver makes framebuffers of at most " + std::to_string(driverLimit) + " pixels a side";
}

// The sides are checked against the driver's limits before anything is made;
// the bytes only the driver knows (it refuses a buffer too large for it), so
// each plan is tried in turn until one is made.
TCaptureTarget::TCaptureTarget(int width, int height, int samples)
    : width_(width), height_(height), rows_(static_cast<size_t>(width) * height * 3) {
  if (!FramebufferEntryPointsLoaded())
    throw platform::Error("Capture needs OpenGL framebuffer objects, which this OpenGL does not offer");
  const int limit = DriverSideLimit();
  // Checked without supersampling first: if the bare frame doesn't fit, no plan can, and the error
  // can say so without mentioning antialiasing.
  const std::string tooLarge = CheckFramebufferSize(width_, height_, 1, limit);
  if (!tooLarge.empty()) throw platform::Error(tooLarge);
  // Every plan but the plain one ends in a blit into frame_, so without blitting only the default
  // plan is tried.
  const bool canResolve = GL.glBlitFramebuffer != nullptr;
  const int maxSamples = canResolve && GL.glRenderbufferStorageMultisample ? Integer(GL_MAX_SAMPLES) : 0;
  const std::vector<TAntialiasPlan> plans =
      canResolve ? AntialiasPlans(samples, OfferedMultisamples(maxSamples)) : std::vector<TAntialiasPlan>{{}};
  std::string passedOver;
  for (const TAntialiasPlan& plan : plans) {
    std::string reason = CheckFramebufferSize(width_, height_, plan.Supersample, limit);
    if (reason.empty()) {
      try {
        MakePlan(plan);
        break;
      } catch (const platform::Error& error) {
        // With no plan left to fall back on, the last failure goes to the caller. Earlier ones
        // only become text for the debug message.
        if (&plan == &plans.back()) throw;
        reason = error.what();
      }
    }
    passedOver += "; passed over " + DescribePlan(plan, width_, height_) + ": " + reason;
  }
  platform::DebugOutput("Capture framebuffer for " + std::to_string(samples) + " samples per pixel: " + Describe() +
                        passedOver);
  // New renderbuffers hold undefined pixels, so each is cleared before anything can read it. Depth
  // is cleared only where it exists. As draw_ comes last, it is the one left bound.
  for (const Framebuffer* fb : {&frame_, &between_, &draw_}) {
    if (fb->Name == 0) continue;
    GL.glBindFramebuffer(GL_FRAMEBUFFER, fb->Name);
    GL.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    GL.glClear(GL_COLOR_BUFFER_BIT | (fb->Depth ? GL_DEPTH_BUFFER_BIT : 0));
  }
}

std::string TCaptureTarget::Describe() const { return DescribePlan(plan_, width_, height_); }

void TCaptureTarget::MakePlan(const TAntialiasPlan& plan) {
  plan_ = plan;
  try {
    Make(draw_, DrawWidth(), DrawHeight(), plan.Multisamples, true);
    // This buffer is needed only when both methods are combined; a plan using just one goes from
    // draw_ to frame_ directly, and the plain plan has neither.
    if (plan.Supersample > 1 && plan.Multisamples > 1) Make(between_, DrawWidth(), DrawHeight(), 1, false);
    if (plan.Supersample > 1 || plan.Multisamples > 1) Make(frame_, width_, height_, 1, false);
  } catch (...) {
    ReleaseAll();  // the destructor does not run for a constructor that throws
    DrainErrors();
    throw;
  }
  // The driver may give the real buffer another count than the one asked for. Storing what it
  // reports keeps Describe and the caller's comparison with the request true.
  if (plan.Multisamples > 1) {
    GL.glBindFramebuffer(GL_FRAMEBUFFER, draw_.Name);
    const int made = Integer(GL_SAMPLES);
    if (made > 0) plan_.Multisamples = made;
  }
}

TCaptureTarget::~TCaptureTarget() { ReleaseAll(); }

// Each name is stored in fb as soon as it is generated, so when this throws halfway, ReleaseAll
// can still free what was made. Colour and depth get the same sample count, without which the
// framebuffer would not be complete.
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
  // OpenGL calls don't throw, so storage the driver refused shows up here, as an incomplete
  // framebuffer, and becomes the error that moves the constructor on to its next plan.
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
  // Clearing the names makes a second release do nothing and leaves fb ready for the next plan.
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
  // Without this, Resolve would take the new frame for one already resolved and the previous
  // picture would be written again.
  resolved_ = false;
  GL.glBindFramebuffer(GL_FRAMEBUFFER, draw_.Name);
}

// The plain plan has no frame_: its drawing is already single-sampled and of the final size, so it
// is read directly.
unsigned TCaptureTarget::ReadFramebuffer() const { return frame_.Name ? frame_.Name : draw_.Name; }

// Blits are cut by the scissor box, which the canvas sets to the picture's
// rectangle: it is off while resolving and back on after.
void TCaptureTarget::Resolve() {
  // A frame that is both written and shown is resolved once; the second caller finds the flag set.
  if (frame_.Name == 0 || resolved_) return;
  resolved_ = true;
  const bool scissor = GL.glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  if (scissor) GL.glDisable(GL_SCISSOR_TEST);
  unsigned source = draw_.Name;
  // OpenGL can't resolve samples and change the size in one blit. The samples are merged here at
  // the drawn size, and the blit below then only has to shrink.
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
  // Binds draw_ for reading and drawing alike, so later drawing or a second read starts from a
  // known state.
  GL.glBindFramebuffer(GL_FRAMEBUFFER, draw_.Name);
  if (scissor) GL.glEnable(GL_SCISSOR_TEST);
}

void TCaptureTarget::ReadBack(std::vector<uint8_t>& rgb) {
  const size_t rowBytes = static_cast<size_t>(width_) * 3;
  // The copy below writes height_ full rows, so the buffer must match exactly: 640 x 480 needs
  // 1920 x 480 = 921,600 bytes.
  if (rgb.size() != rowBytes * height_) throw platform::Error("Capture frame buffer has the wrong size");
  Resolve();
  GL.glBindFramebuffer(GL_FRAMEBUFFER, ReadFramebuffer());
  // By default OpenGL pads rows to a multiple of four bytes. A frame 642 wide has rows of 1926
  // bytes, which would be written 1928 apart and run past the end of rows_.
  GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GL.glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, rows_.data());
  // OpenGL returns the bottom row first and the outputs want the top one, so for 480 rows, row 0
  // is copied from row 479.
  for (int y = 0; y < height_; ++y)
    std::memcpy(&rgb[static_cast<size_t>(y) * rowBytes],
                &rows_[static_cast<size_t>(height_ - 1 - y) * rowBytes], rowBytes);
  GL.glBindFramebuffer(GL_FRAMEBUFFER, draw_.Name);
}

void TCaptureTarget::ShowInWindow(int windowWidth, int windowHeight) {
  // Without blitting, or with a window that has no area, the window is left as it was; the capture
  // doesn't depend on it.
  if (!GL.glBlitFramebuffer || windowWidth <= 0 || windowHeight <= 0) return;
  Resolve();
  const bool scissor = GL.glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  if (scissor) GL.glDisable(GL_SCISSOR_TEST);
  GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, ReadFramebuffer());
  GL.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The source is single-sampled by now, so it may be scaled. The picture is stretched over the
  // whole window, whatever the window's proportions.
  GL.glBlitFramebuffer(0, 0, width_, height_, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  GL.glBindFramebuffer(GL_FRAMEBUFFER, draw_.Name);
  if (scissor) GL.glEnable(GL_SCISSOR_TEST);
}

}  // namespace moxa::capture
