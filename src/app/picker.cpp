// The all-games picker: platform filters, the grid of games with their "built" dots, and the pick that
// fetches a game's manifest from its newest release.
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/app.h"
#include "app/picker.h"
#include "app/program_info.h"
#include "fetch/release.h"
#include "sys/files.h"
#include "sys/task.h"
#include "ui/button.h"

namespace kiln::app {

std::vector<std::string> platforms(const std::vector<manifest::Entry>& entries) {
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

bool built(const std::string& repo) {
  std::optional<std::string> text = sys::readFile(manifest::statePath(manifest::repoName(repo)));
  if (!text) return false;
  manifest::State s;
  if (manifest::decodeState(*text, s)) return false;
  return !s.Built.empty();
}

void App::toPicker() {
  m = manifest::Manifest{};
  page = Page::pick;
  msg.clear();
  accent = ui::defaultAccent;
  isBuilt.resize(games.size());
  for (size_t i = 0; i < games.size(); i++) isBuilt[i] = built(games[i].Repo);
}

void App::pick(const manifest::Entry& e) {
  say(Tone::note, "Getting " + e.Title + "…");
  sys::spawn([this, e, hosts = seams_.hosts] {
    auto got = fetch::release(e.Repo, hosts);
    queue([this, e, got] { applyPick(e, got); });
  });
}

void App::applyPick(const manifest::Entry& e, const Result<fetch::Release>& got) {
  // An earlier pick that finishes after another game's build has started would pull the screen away from
  // the running build, leaving its setup without a Cancel button.
  if (page == Page::work) return;
  if (!got.ok()) {
    say(Tone::failure, "Couldn't get " + e.Title + ": " + got.error().text());
    return;
  }
  commit() = got->tag;
  msg.clear();
  load(got->m);
  setTitle(app::windowTitle(m.Title, true));
}

}  // namespace kiln::app
