// The all-games picker: platform filters, the grid of games with their "built" dots, its scrolling and
// typed filter, and the pick that fetches a game's manifest from its newest release.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

#include "fetch/transfer.h"
#include "app/app.h"
#include "app/picker.h"
#include "app/program_info.h"
#include "fetch/backoff.h"
#include "fetch/release.h"
#include "sys/log.h"
#include "sys/strings.h"
#include "manifest/text_case.h"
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
  std::optional<std::string> text = sys::readFile(manifest::statePath(manifest::repoName(repo)), manifest::maxStateBytes);
  if (!text) return false;
  manifest::State s;
  if (manifest::decodeState(*text, s)) return false;
  return !s.Built.empty();
}

void App::toPicker() {
  m_ = manifest::Manifest{};
  page_ = Page::pick;
  msg_.clear();
  accent_ = ui::defaultAccent;
  isBuilt_.resize(games_.size());
  for (size_t i = 0; i < games_.size(); i++) isBuilt_[i] = built(games_[i].Repo);
}

void App::pick(const manifest::Entry& e) {
  say(Tone::note, "Getting " + e.Title + "…");
  sys::spawn([this, e, hosts = seams_.hosts] {
    auto got = fetch::release(e.Repo, hosts);
    queue([this, e, got] { applyPick(e, got); });
  });
}

namespace {

// A failed pick in words a person can act on; the details (address, status) are the log's.
std::string pickFailure(const std::string& title, const Error& err) {
  switch (err.kind()) {
    case ErrorKind::status:
      if (fetch::busyStatus(err.status())) return "The code host is busy; try again in a few minutes.";
      return strf("No release of %s was found (the code host answered %d).", title.c_str(), err.status());
    case ErrorKind::unreachable:
      return "The code host is not answering.";
    case ErrorKind::tooLarge:
      return err.text();
    case ErrorKind::cutOff:
      return "The code host's answer was cut off; try again.";
    case ErrorKind::insecure:
      return "The code host sent the request on to an address that is not secure.";
    case ErrorKind::secure:
      return fetch::secureFailureSentence(err);
    case ErrorKind::badAnswer:
      return "The code host's answer could not be read.";
    default:
      if (endsWith(err.text(), fetch::noReleaseYet)) return "No release of " + title + " was found.";
      return "The manifest of " + title + " could not be read: " + err.text();
  }
}

bool sameRepo(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

void App::applyPick(const manifest::Entry& e, const Result<fetch::Release>& got) {
  // An earlier pick that finishes after another game's build has started would pull the screen away from
  // the running build, leaving its setup without a Cancel button.
  if (page_ == Page::work) return;
  if (!got.ok()) {
    sys::note("pick " + e.Repo + ": " + got.error().text());
    say(Tone::failure, pickFailure(e.Title, got.error()));
    return;
  }
  // A manifest that names another project would build, and replace, that project's state and launcher
  // under this entry's title.
  if (!sameRepo(got->m.Repo, e.Repo)) {
    sys::note("pick " + e.Repo + ": the manifest names " + got->m.Repo);
    say(Tone::failure, "The manifest of " + e.Title + " names another project (" + got->m.Repo + ").");
    return;
  }
  commit() = got->tag;
  msg_.clear();
  load(got->m);
  setTitle(app::windowTitle(m_.Title, true));
}

bool listed(const std::string& title, const std::string& platform, const std::string& plat,
            const std::string& query) {
  if (!plat.empty() && plat != platform) return false;
  return query.empty() || manifest::foldCase(title).find(manifest::foldCase(query)) != std::string::npos;
}

std::string pickTargetId(size_t i) {
  return "game " + std::to_string(i);
}

std::optional<size_t> pickTargetGame(const std::string& id) {
  if (id.rfind("game ", 0) != 0 || id.size() == 5) return std::nullopt;
  size_t n = 0;
  for (char c : id.substr(5)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + size_t(c - '0');
  }
  return n;
}

namespace {
constexpr int barLeft = 874, barRight = 880;
}  // namespace

std::optional<ScrollBar> pickScrollBar(size_t n, size_t top) {
  size_t rows = pickRows(n);
  if (rows <= pickRowsShown) return std::nullopt;
  const int length = pickListBottom - pickListTop;
  int thumb = std::max(24, int(double(length) * double(pickRowsShown) / double(rows)));
  size_t last = pickLastTop(n);
  int at =
      pickListTop + int(std::lround(double(length - thumb) * double(std::min(top, last)) / double(last)));
  return ScrollBar{{barLeft, pickListTop, barRight, pickListBottom}, {barLeft, at, barRight, at + thumb}};
}

size_t pickTopAt(size_t n, int y) {
  auto bar = pickScrollBar(n, 0);
  if (!bar) return 0;
  int thumb = bar->thumb.maxY - bar->thumb.minY, length = pickListBottom - pickListTop;
  double along = double(y - pickListTop - thumb / 2) / double(length - thumb);
  return size_t(std::lround(std::clamp(along, 0.0, 1.0) * double(pickLastTop(n))));
}

std::vector<size_t> App::pickListed() const {
  std::vector<size_t> out;
  for (size_t i = 0; i < games_.size(); i++)
    if (listed(games_[i].Title, games_[i].Platform, plat_, query_)) out.push_back(i);
  return out;
}

bool App::scrollPick(long top) {
  std::vector<size_t> shown = pickListed();
  size_t last = pickLastTop(shown.size());
  size_t to = size_t(std::clamp(top, 0L, long(last)));
  bool moved = to != std::min(pickTop_, last);
  pickTop_ = to;
  // The focused game stays in view: it becomes the one of its column in the nearest row in view.
  const ui::Hit* at = focused();
  if (auto game = at ? pickTargetGame(at->id) : std::nullopt) {
    auto it = std::find(shown.begin(), shown.end(), *game);
    if (it != shown.end()) {
      size_t pos = size_t(it - shown.begin()), row = pos / pickColumns;
      size_t first = pickTop_, lastRow = pickTop_ + pickRowsShown - 1;
      size_t moveTo =
          std::min(std::clamp(row, first, lastRow) * pickColumns + pos % pickColumns, shown.size() - 1);
      focus_ = Focus{{}, pickTargetId(shown[moveTo])};
    }
  }
  return moved;
}

void App::revealPick(size_t game) {
  std::vector<size_t> shown = pickListed();
  auto it = std::find(shown.begin(), shown.end(), game);
  if (it == shown.end()) return;
  size_t row = size_t(it - shown.begin()) / pickColumns;
  size_t top = std::min(pickTop_, pickLastTop(shown.size()));
  if (row < top) top = row;
  if (row >= top + pickRowsShown) top = row + 1 - pickRowsShown;
  pickTop_ = top;
}

// The picker's own keys. Page Up/Down move the list (and the focused game with it) by the rows in view,
// Home and End go to the first and the last game; Backspace and Escape shorten and clear the typed
// filter, and Space extends it once it holds something.
bool App::pickKey(Key k, bool& called) {
  std::vector<size_t> shown = pickListed();
  const ui::Hit* at = focused();
  std::optional<size_t> game = at ? pickTargetGame(at->id) : std::nullopt;
  auto focusGame = [&](size_t pos) {
    const std::string id = pickTargetId(shown[pos]);
    ui::Rect r;
    for (const ui::Hit& h : hits_)
      if (h.id == id) r = h.r;
    focus_ = Focus{r, id};
    focusPage_ = page_;
    revealPick(shown[pos]);
  };
  switch (k) {
    case Key::pageUp:
    case Key::pageDown: {
      long rows = k == Key::pageDown ? long(pickRowsShown) : -long(pickRowsShown);
      size_t before = pickTop_;
      scrollPick(long(std::min(pickTop_, pickLastTop(shown.size()))) + rows);
      if (game) {
        // The same column as many rows on, or the first or last row.
        auto it = std::find(shown.begin(), shown.end(), game.value_or(games_.size()));
        if (it != shown.end()) {
          long pos = long(it - shown.begin()), cols = long(pickColumns);
          long row = std::clamp(pos / cols + rows, 0L, long(pickRows(shown.size())) - 1);
          focusGame(size_t(std::min(row * cols + pos % cols, long(shown.size()) - 1)));
        }
      }
      called = pickTop_ != before || game;
      return true;
    }
    case Key::home:
    case Key::end:
      if (!shown.empty()) focusGame(k == Key::home ? 0 : shown.size() - 1);
      called = true;
      return true;
    case Key::backspace:
      if (query_.empty()) return true;
      // The last code point whole: its continuation bytes, then its first.
      while (!query_.empty() && (static_cast<unsigned char>(query_.back()) & 0xc0) == 0x80) query_.pop_back();
      if (!query_.empty()) query_.pop_back();
      pickTop_ = 0;
      called = true;
      return true;
    case Key::escape:
      if (query_.empty()) return false;
      query_.clear();
      pickTop_ = 0;
      called = true;
      return true;
    case Key::space:
      if (query_.empty()) return false;
      return called = typed(" ");
    default:
      return false;
  }
}

void App::dragPick(bool held) {
  if (!dragging_) return;
  if (!held || page_ != Page::pick || !window_) {
    dragging_ = false;
    return;
  }
  auto [x, y] = window_->pointer();
  scrollPick(long(pickTopAt(pickListed().size(), logicalPoint(x, y, k_).second)));
}

bool App::typed(const std::string& s) {
  if (page_ != Page::pick) return false;
  // Space alone starts no filter: it presses the focused game (the key event that comes with it).
  if (query_.empty() && s.find_first_not_of(' ') == std::string::npos) return false;
  std::string add;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) add += c;
  if (add.empty() || query_.size() + add.size() > 80) return false;
  query_ += add;
  pickTop_ = 0;
  return true;
}

bool App::pickWheel(double dy) {
  long notches = std::lround(dy);
  if (notches == 0 && dy != 0) notches = dy > 0 ? 1 : -1;
  size_t before = std::min(pickTop_, pickLastTop(pickListed().size()));
  return notches != 0 && scrollPick(long(before) - 3L * notches);
}

}  // namespace kiln::app
