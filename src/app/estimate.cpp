// The build's progress and time left from the last build's step times; a download's speed.
#include "app/estimate.h"

#include <algorithm>
#include <cmath>

#include "sys/strings.h"

namespace kiln::app {

std::optional<int64_t> expectedSeconds(const std::vector<manifest::StepTime>& history, int64_t step,
                                       std::string_view text) {
  for (const manifest::StepTime& t : history)
    if (t.step == step && t.text == text) return std::max<int64_t>(t.seconds, 0);
  for (const manifest::StepTime& t : history)
    if (t.text == text) return std::max<int64_t>(t.seconds, 0);
  return std::nullopt;
}

double stepDone(long long spent, int64_t expected) {
  if (spent <= 0) return 0;
  if (expected <= 0) return 0.9;  // a step that took no time last time: as good as done
  double t = double(spent) / double(expected);
  return t <= 0.9 ? t : 1 - 0.09 / t;  // continuous at 0.9, rising towards 1
}

Estimate estimate(const std::vector<manifest::StepTime>& history, const StepNow& now) {
  Estimate e;
  if (now.steps > 0) {
    int64_t step = std::clamp<int64_t>(now.step, 1, now.steps);
    e.shareFrom = double(step - 1) / double(now.steps);
    e.shareTo = double(step) / double(now.steps);
  }
  std::optional<int64_t> expected = expectedSeconds(history, now.step, now.text);
  double done = 0;
  if (expected) {
    done = stepDone(now.spent, *expected);
    e.timed = now.steps > 0;
    e.over = now.spent > *expected;
  }
  e.fill = e.shareFrom + (e.timed ? done * (e.shareTo - e.shareFrom) : 0);
  if (!expected || history.empty()) return e;

  // The later steps: up to the current count, or the last build's while this one has not given it yet.
  int64_t last = now.steps;
  if (last <= 0)
    for (const manifest::StepTime& t : history) last = std::max(last, t.step);
  double left = double(*expected) * (1 - done);
  for (int64_t s = now.step + 1; s <= last; s++) {
    auto it = std::find_if(history.begin(), history.end(),
                           [s](const manifest::StepTime& t) { return t.step == s; });
    if (it == history.end()) return e;
    left += double(std::max<int64_t>(it->seconds, 0));
  }
  e.left = (long long)std::ceil(left);
  return e;
}

std::string minutesLeft(long long seconds) {
  long long minutes = std::max(1LL, (seconds + 59) / 60);
  return strf("about %lld min left", minutes);
}

void SpeedMeter::add(sys::Steady::time_point t, int64_t received) {
  if (!samples_.empty() && received < samples_.back().second) samples_.clear();  // a new download
  samples_.emplace_back(t, received);
  // Keep one sample older than the window, so that the average spans the whole window.
  while (samples_.size() > 2 && samples_[1].first <= t - window_) samples_.pop_front();
}

double SpeedMeter::bytesPerSecond(sys::Steady::time_point now) const {
  if (samples_.size() < 2) return 0;
  auto from = samples_.front();
  for (const auto& s : samples_) {
    if (s.first >= now - window_) break;
    from = s;
  }
  // A download that stalled: the time since its newest sample counts too.
  auto to = samples_.back();
  double secs = std::chrono::duration<double>(std::max(now, to.first) - from.first).count();
  if (secs <= 0) return 0;
  return double(to.second - from.second) / secs;
}

std::string downloadLine(std::string_view repo, int64_t received, int64_t total, double bytesPerSecond) {
  auto mb = [](int64_t bytes) { return (long long)std::llround(double(bytes) / 1e6); };
  std::string line = "Downloading " + std::string(repo) + ": ";
  line += total > 0 ? strf("%lld of %lld MB", mb(received), mb(total)) : strf("%lld MB", mb(received));
  if (bytesPerSecond > 0) {
    line += strf(", %.1f MB/s", bytesPerSecond / 1e6);
    if (total > 0 && received <= total)
      line += ", " + minutesLeft((long long)std::ceil(double(total - received) / bytesPerSecond));
  }
  return line;
}

}  // namespace kiln::app
