/*
 * Changes a beat grid by key press: small steps of tempo and first beat, or both at once from
 * tapping. GridKey picks the action; a tap goes into the caller's TTapTempo, and from the second
 * tap of a series on, the grid takes its tempo. The first beat is folded by the grid's tempo, so
 * the tempo has to be set before it.
 */
#include "app/beat_grid_keys.h"

#include <algorithm>
#include <cmath>

namespace moxa::app {

void TTapTempo::Tap(double seconds) {
  // A tap before the last one (a seek back) or long after it starts over.
  if (!taps_.empty() && (seconds <= taps_.back() || seconds - taps_.back() > kTapGap)) taps_.clear();
  taps_.push_back(seconds);
  if (taps_.size() > kMaxTaps) taps_.pop_front();
}

std::optional<double> TTapTempo::Bpm() const {
  if (taps_.size() < 2) return std::nullopt;
  // The average interval depends on the two end taps alone: 10.0, 10.5, 11.1, 11.5 give 1.5 / 3 =
  // 0.5 s, so 120 BPM. Tap keeps the times strictly rising, so the interval is above zero.
  const double interval = (taps_.back() - taps_.front()) / static_cast<double>(taps_.size() - 1);
  return std::clamp(60.0 / interval, kMinBpm, kMaxBpm);
}

std::optional<double> TTapTempo::LastTap() const {
  if (taps_.empty()) return std::nullopt;
  return taps_.back();
}

double FoldFirstBeat(double firstBeat, double bpm) {
  const double beat = 60.0 / bpm;
  // fmod keeps the sign of its first operand: at 120 BPM, -0.006 stays -0.006 and needs one beat
  // added, giving 0.494.
  const double folded = std::fmod(firstBeat, beat);
  return folded < 0.0 ? folded + beat : folded;
}

namespace {

void SetBpm(analysis::TBeatGrid& grid, double bpm) {
  // Tenths of a BPM stay exact across many presses.
  grid.bpm = std::clamp(std::round(bpm * 10.0) / 10.0, kMinBpm, kMaxBpm);
}

void SetFirstBeat(analysis::TBeatGrid& grid, double seconds) {
  grid.first_beat = std::round(FoldFirstBeat(seconds, grid.bpm) * 1000.0) / 1000.0;
}

void Tap(analysis::TBeatGrid& grid, TTapTempo& taps, double seconds) {
  taps.Tap(seconds);
  const std::optional<double> bpm = taps.Bpm();
  if (!bpm) return;
  grid.bpm = std::clamp(*bpm, kMinBpm, kMaxBpm);
  SetFirstBeat(grid, seconds);
}

}  // namespace

bool GridKey(analysis::TBeatGrid& grid, TTapTempo& taps, const platform::InputEvent& key, double seconds) {
  if (key.Kind != platform::InputEvent::TKind::Key || key.Ctrl) return false;
  switch (key.Key) {
    case platform::kF5Key:
      SetBpm(grid, grid.bpm - 0.1);
      return true;
    case platform::kF6Key:
      SetBpm(grid, grid.bpm + 0.1);
      return true;
    case platform::kF7Key:
      SetFirstBeat(grid, grid.first_beat - 0.01);
      return true;
    case platform::kF8Key:
      SetFirstBeat(grid, grid.first_beat + 0.01);
      return true;
    case 't':
      Tap(grid, taps, seconds);
      return true;
    default:
      return false;
  }
}

}  // namespace moxa::app
