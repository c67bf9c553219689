// The all-games picker: platform filters, the grid of games with their "built" dots, and the pick that
// fetches a game's manifest from its newest release.
#include <algorithm>

#include "app/app.h"
#include "app/process.h"
#include "fetch/release.h"
#include "sys/files.h"
#include "sys/task.h"
#include "ui/button.h"

namespace kiln::app {

std::vector<std::string> App::platforms(const std::vector<manifest::Entry>& entries) {
  std::vector<std::pair<std::string, int>> counted;  // in order of first appearance
  for (const manifest::Entry& e : entries) {
    auto it = std::find_if(counted.begin(), counted.end(), [&](auto& c) { return c.first == e.Platform; });
    if (it == counted.end()) {
      counted.emplace_back(e.Platform, 1);
    } else {
      it->second++;
    }
  }
  std::stable_sort(counted.begin(), counted.end(), [](auto& a, auto& b) { return a.second > b.second; });
  std::vector<std::string> out;
  for (auto& c : counted) out.push_back(c.first);
  return out;
}

bool App::built(const std::string& repo) {
  std::optional<std::string> text = sys::readFile(manifest::statePath(manifest::repoName(repo)));
  if (!text) return false;
  manifest::State s;
  if (manifest::decodeState(*text, s)) return false;
  return !s.Built.empty();
}

void App::toPicker() {
  m = manifest::Manifest{};
  {
    std::lock_guard<std::mutex> lock(mu);  // a cancelled run that is still ending reads scr
    scr = scrPick;
  }
  msg.clear();
  accent = ui::defaultAccent;
  isBuilt.resize(games.size());
  for (size_t i = 0; i < games.size(); i++) isBuilt[i] = built(games[i].Repo);
}

void App::drawPick(ui::Frame& f, const View& v) {
  double x = 36;
  for (const std::string& item : v.filters) {
    std::string label = item.empty() ? "All games" : item;
    double w = ui::width(f, label, 15, ui::regular) + 28;
    ui::button(f, x, 110, w, 32, label, item == v.plat, true, [this, item] { plat = item; });
    x += w + 8;
  }
  int n = 0;
  for (size_t i = 0; i < v.games.size(); i++) {
    const View::Game& e = v.games[i];
    if (!v.plat.empty() && v.plat != e.platform) continue;
    double cx = 36 + (n % 3) * 280, cy = 158 + (n / 3) * 38;
    ui::button(f, cx, cy, 268, 32, ui::fit(f, e.title, 15, ui::regular, 228), false, true,
               [this, i] { pick(games[i]); });
    if (e.built) ui::dot(f, cx + 14, cy + 16, ui::good);
    n++;
  }
}

void App::pick(const manifest::Entry& e) {
  msg = "Getting " + e.Title + "…";
  sys::spawn([this, e] {
    auto got = fetch::release(e.Repo);
    queue([this, e, got] { applyPick(e, got); });
  });
}

void App::applyPick(const manifest::Entry& e, const Result<fetch::Release>& got) {
  // An earlier pick that finishes after another game's build has started would pull the screen away from
  // the running build, leaving its setup without a Cancel button.
  if (scr == scrWork) return;
  if (!got.ok()) {
    msg = "Couldn't get " + e.Title + ": " + got.error().text();
    return;
  }
  commit() = got->tag;
  msg.clear();
  load(got->m);
  setTitle(m.Title + " — kiln launcher " + version());
}

}  // namespace kiln::app
