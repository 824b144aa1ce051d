// The show's sync script, read back with the demo's own reader and played
// frame by frame the way the frame dispatch plays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sync/demo_sync.h"
#include "tools/pictures.h"
#include "tools/show_timing.h"
#include "tools/sync_script.h"

namespace moxa::tools {
namespace {

sync::TSyncDemo ReadShow() {
  std::stringstream text;
  WriteSyncScript(text, MakeShowScript());
  sync::TMp3SyncTokenizer reader(text);
  return reader.SyncModel;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

TEST(ShowScript, ReadsBackExactlyAsBuiltWithValidChannelReferences) {
  const SyncScript built = MakeShowScript();
  const sync::TSyncDemo read = ReadShow();

  ASSERT_EQ(read.Parts.size(), built.parts.size());
  for (size_t i = 0; i < built.parts.size(); ++i) {
    SCOPED_TRACE(built.parts[i].name);
    EXPECT_EQ(read.Parts[i].Name, built.parts[i].name);
    EXPECT_EQ(read.Parts[i].StartTime, built.parts[i].start);
    EXPECT_EQ(read.Parts[i].StopTime, built.parts[i].stop);
    EXPECT_EQ(read.Parts[i].ChannelNumbers, built.parts[i].channels);
  }
  ASSERT_EQ(read.Channels.size(), built.channels.size());
  for (size_t c = 0; c < built.channels.size(); ++c) {
    const auto& dots = built.channels[c].dots;
    ASSERT_EQ(read.Channels[c].Dots.size(), dots.size());
    for (size_t d = 0; d < dots.size(); ++d) {
      EXPECT_EQ(read.Channels[c].Dots[d].Frame, dots[d].frame);
      ASSERT_EQ(read.Channels[c].Dots[d].Values.size(), dots[d].values.size());
      EXPECT_EQ(read.Channels[c].Dots[d].Values[0], static_cast<float>(dots[d].values[0]));
    }
  }
  EXPECT_NO_THROW(sync::ValidateChannelReferences(read));
}

// Every part of the content table but FadeBG2, whose place FadeFG takes: it
// wipes the first picture together with its flower overlay.
TEST(ShowScript, ShowsEveryPartOfTheContentTableButFadeBG2) {
  std::set<std::string> names;
  for (const sync::TPart& part : ReadShow().Parts) names.insert(Upper(part.Name));
  const std::set<std::string> table = {"FUZZY", "CLEAN", "FADEBG1", "FADEFG", "DOTS",
                                       "BLOM_FG", "CREDS1", "BOLL", "FADE", "NICEBG1"};
  EXPECT_EQ(names, table);
}

// A wipe's progress is its own local time / 500, and it never restarts: each
// wipe may be shown once, and must hand over to the plain picture after the
// mask is fully open but before the mask's clamped right edge.
TEST(ShowScript, EachWipeRunsOnceAndEndsWhileItsMaskIsFullyOpen) {
  std::map<std::string, std::vector<const sync::TPart*>> wipes;
  const sync::TSyncDemo show = ReadShow();
  for (const sync::TPart& part : show.Parts) {
    const std::string name = Upper(part.Name);
    if (name == "FADEBG1" || name == "FADEBG2" || name == "FADEFG") wipes[name].push_back(&part);
  }
  ASSERT_EQ(wipes.size(), 2u);
  const double mask_open = 500.0 * (kMaskFullFrom + 0.5) / kMaskSize;
  for (const auto& [name, parts] : wipes) {
    SCOPED_TRACE(name);
    ASSERT_EQ(parts.size(), 1u);
    const double length = parts[0]->StopTime - std::max(0.0, parts[0]->StartTime);
    EXPECT_GT(length, mask_open + 5.0);
    EXPECT_LT(length, 495.0);
  }
}

// Plays the script the way the frame dispatch does: parts in file order, live
// when start < t < stop, each receiving its channels' dots with
// previous frame time <= frame < t before it renders.
struct Playback {
  std::vector<std::string> problems;
  int dot_steps = 0;
  double last_dot_step = 0;
};

class ShowPlayer {
 public:
  explicit ShowPlayer(const sync::TSyncDemo& show) : show_(show) {}

  Playback Play(double frame_interval, double first_frame) {
    Playback result;
    double previous = first_frame - frame_interval;
    std::vector<bool> was_live(show_.Parts.size(), false);
    for (double t = first_frame; t < kBlackHoldEnd; t += frame_interval) {
      PlayFrame(t, previous, was_live, result);
      previous = t;
      if (result.problems.size() > 5) break;
    }
    return result;
  }

 private:
  void PlayFrame(double t, double previous, std::vector<bool>& was_live, Playback& result) {
    std::vector<std::string> drawn;
    for (size_t i = 0; i < show_.Parts.size(); ++i) {
      const sync::TPart& part = show_.Parts[i];
      const bool live = sync::PartIsLive(show_, static_cast<int32_t>(i), t);
      const bool first_frame = live && !was_live[i];
      was_live[i] = live;
      if (!live) continue;
      const std::string name = Upper(part.Name);
      const int delivered = Deliver(part, name, previous, t, result);
      if (name == "FADE" && first_frame && delivered == 0) {
        Problem(result, t, "the veil's first frame shows an old value");
      }
      drawn.push_back(name);
    }
    Check(t, drawn, result);
    CheckOverlayLeavesCovered(t, drawn, result);
    previous_drawn_ = drawn;
  }

  // The flower overlay may stop only under an opaque veil, or once the wipe
  // drawn after it (which covers it) has run: never over a visible picture.
  void CheckOverlayLeavesCovered(double t, const std::vector<std::string>& drawn, Playback& result) {
    auto has = [](const std::vector<std::string>& list, const char* name) {
      return std::find(list.begin(), list.end(), name) != list.end();
    };
    if (!has(previous_drawn_, "BLOM_FG") || has(drawn, "BLOM_FG")) return;
    const auto overlay = std::find(previous_drawn_.begin(), previous_drawn_.end(), "BLOM_FG");
    const bool wiped = std::find(overlay, previous_drawn_.end(), "FADEFG") != previous_drawn_.end();
    const bool black = has(drawn, "FADE") && veil_ >= kVeilOpaque;
    if (!wiped && !black) Problem(result, t, "the flower overlay vanishes in one frame");
  }

  int Deliver(const sync::TPart& part, const std::string& name, double from, double till, Playback& result) {
    int delivered = 0;
    for (int32_t number : part.ChannelNumbers) {
      const sync::TSyncDot* dot = nullptr;
      double start = from;
      while (sync::FindDueDot(show_, number - 1, dot, start, till)) {
        ++delivered;
        const float value = dot->Values.at(0);
        if (name == "FADE") {
          veil_ = value;
          if (value < 0.0f || value > kVeilOpaque) Problem(result, till, "veil value out of range");
        }
        if (name == "DOTS") {
          ++result.dot_steps;
          result.last_dot_step = dot->Frame;
        }
        start = dot->Frame + 0.0001;
      }
    }
    return delivered;
  }

  void Check(double t, const std::vector<std::string>& drawn, Playback& result) {
    if (drawn.empty()) {
      Problem(result, t, "nothing is drawn");
      return;
    }
    // Only these two draw over the frame without clearing it first; the veil
    // may do so when it is opaque (a black frame).
    const std::string& first = drawn.front();
    if (first == "DOTS" || (first == "FADE" && veil_ < kVeilOpaque)) {
      Problem(result, t, first + " is drawn first, over an uncleared frame");
    }
    // The logo has no colour of its own: the knot's light leaves it white.
    const auto logo = std::find(drawn.begin(), drawn.end(), "CREDS1");
    if (logo != drawn.end() && std::find(drawn.begin(), logo, "BOLL") == logo) {
      Problem(result, t, "the logo is drawn without the knot before it");
    }
  }

  static void Problem(Playback& result, double t, const std::string& what) {
    result.problems.push_back("at " + std::to_string(t) + ": " + what);
  }

  const sync::TSyncDemo& show_;
  float veil_ = static_cast<float>(kVeilOpaque);  // the veil's value after set-up
  std::vector<std::string> previous_drawn_;
};

struct FrameRate {
  const char* name;
  double interval;  // hundredths of a second
  double first;     // first frame's time
};

class ShowAtFrameRate : public ::testing::TestWithParam<FrameRate> {};

TEST_P(ShowAtFrameRate, EveryFrameIsDrawnTheDotStepsSixteenTimesAndTheVeilNeverFlashes) {
  const sync::TSyncDemo show = ReadShow();
  const Playback playback = ShowPlayer(show).Play(GetParam().interval, GetParam().first);
  for (const std::string& problem : playback.problems) ADD_FAILURE() << problem;
  // Fifteen steps walk the path off the bottom edge, one more puts the dot in
  // the middle; the path has 51 entries, so at most 50 steps are allowed.
  EXPECT_EQ(playback.dot_steps, 16);
  EXPECT_LT(playback.last_dot_step, BarTime(kEndFadeBar));
}

INSTANTIATE_TEST_SUITE_P(Rates, ShowAtFrameRate,
                         ::testing::Values(FrameRate{"fps60", 100.0 / 60.0, 0.0},
                                           FrameRate{"fps144", 100.0 / 144.0, 0.0},
                                           FrameRate{"fps25_offset", 4.0, 0.37},
                                           FrameRate{"fps10_offset", 10.0, 3.3},
                                           FrameRate{"fps2", 50.0, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace moxa::tools
