// The accessibility tree of a frame: its targets as controls, and the texts a user needs to read (where
// the game is, the step, the reason a build stopped, the message line) as labels, from the view.
#include "app/access_tree.h"

#include <algorithm>
#include <map>

#include "app/screens.h"
#include "sys/strings.h"

namespace kiln::app {

namespace {

using Role = AccessNode::Role;

AccessNode::Role roleOf(ui::Hit::Kind k) {
  switch (k) {
    case ui::Hit::Kind::checkBox:
      return Role::checkBox;
    case ui::Hit::Kind::link:
      return Role::link;
    case ui::Hit::Kind::listItem:
      return Role::listItem;
    case ui::Hit::Kind::button:
      break;
  }
  return Role::button;
}

AccessNode control(const ui::Hit& h, bool on, const View& v) {
  AccessNode n;
  n.role = roleOf(h.kind);
  n.name = h.name;
  n.bounds = h.r;
  n.focusable = on;
  n.disabled = !on;
  n.checked = h.checked;
  n.focused = on && v.ring && (v.ringId.empty() ? *v.ring == h.r && h.id.empty() : h.id == v.ringId);
  return n;
}

AccessNode label(std::string name, ui::Rect r, bool live = false) {
  AccessNode n;
  n.role = Role::label;
  n.name = std::move(name);
  n.bounds = r;
  n.live = live;
  return n;
}

AccessNode text(std::string name, const std::vector<std::string>& lines, ui::Rect r) {
  AccessNode n;
  n.role = Role::text;
  n.name = std::move(name);
  n.bounds = r;
  for (size_t i = 0; i < lines.size(); i++) n.text += (i ? "\n" : "") + lines[i];
  return n;
}

// The labels of the page v shows, where its texts are drawn.
void pageLabels(const View& v, std::vector<AccessNode>& out) {
  switch (v.page) {
    case Page::start:
      if (v.gameReady) {
        out.push_back(label(v.found, {76, 156, 640, 178}));
        out.push_back(label(v.gameDir, {56, 190, 656, 206}));
      } else {
        out.push_back(label(v.gameName + " was not found yet", {76, 156, 640, 178}));
        out.push_back(label("Choose the folder it is installed in: the one with " + v.filesText + ".",
                            {56, 190, 656, 208}));
      }
      out.push_back(label("Where to build it: " + v.repoDir, {56, 296, 656, 312}));
      if (!v.note.empty()) out.push_back(label(v.note, {36, 376, 864, 470}));
      break;
    case Page::choose:
      out.push_back(label("What to build", {36, 116, 864, 146}));
      break;
    case Page::work: {
      out.push_back(label("Building your kiln", {36, 120, 864, 150}));
      // The page shows the download in the step's place while one runs; it changes with every second,
      // so the step alone is announced, and the download is a label read on request.
      std::string line = v.steps > 0 ? strf("Step %lld of %lld:  %s", (long long)v.step, (long long)v.steps,
                                            v.stepText.c_str())
                                     : v.stepText;
      out.push_back(label(line, {36, 162, 864, 182}, true));
      if (!v.download.empty()) {
        out.push_back(label(v.download, {36, 162, 864, 182}));
        out.back().key = "download";
      }
      AccessNode bar;
      bar.role = Role::progressBar;
      bar.name = "Build progress";
      bar.bounds = {36, 196, 864, 210};
      bar.value = progressPercent(v);
      out.push_back(bar);
      out.push_back(label(v.timeLine, {36, 222, 864, 240}));
      out.back().key = "time";
      if (v.details) out.push_back(text("Console", v.console, {36, 256, 864, 506}));
      break;
    }
    case Page::done:
      out.push_back(label("Ready to play", {36, 120, 864, 150}));
      out.push_back(label("Built in " + v.repoDir, {36, 156, 864, 174}));
      break;
    case Page::fail:
      out.push_back(label("The build stopped", {36, 120, 864, 150}));
      out.push_back(label(v.reason, {36, 160, 864, 184}, true));
      if (!v.tail.empty()) out.push_back(text("Console", v.tail, {36, 220, 864, 506}));
      break;
    case Page::pick:
      break;
  }
}

// Rows from the top, each left to right, as the keyboard reads the targets: a node belongs to the row
// of the topmost node not yet in a row when its middle lies within that one's height, so a taller
// button beside shorter ones reads with them.
std::vector<AccessNode> inReadingOrder(std::vector<AccessNode> nodes) {
  std::stable_sort(nodes.begin(), nodes.end(), [](const AccessNode& a, const AccessNode& b) {
    return a.bounds.minY != b.bounds.minY ? a.bounds.minY < b.bounds.minY : a.bounds.minX < b.bounds.minX;
  });
  std::vector<AccessNode> out;
  std::vector<bool> placed(nodes.size(), false);
  for (size_t i = 0; i < nodes.size(); i++) {
    if (placed[i]) continue;
    const ui::Rect anchor = nodes[i].bounds;
    size_t rowStart = out.size();
    for (size_t j = i; j < nodes.size(); j++) {
      const ui::Rect& r = nodes[j].bounds;
      int middle = r.minY + (r.maxY - r.minY) / 2;
      if (!placed[j] && anchor.minY <= middle && middle < std::max(anchor.maxY, anchor.minY + 1)) {
        placed[j] = true;
        out.push_back(std::move(nodes[j]));
      }
    }
    std::stable_sort(out.begin() + long(rowStart), out.end(),
                     [](const AccessNode& a, const AccessNode& b) { return a.bounds.minX < b.bounds.minX; });
  }
  return out;
}

}  // namespace

double progressPercent(const View& v) {
  return std::clamp(v.fraction, 0.0, 1.0) * 100;
}

AccessTree accessTree(const View& v, const std::vector<ui::Hit>& targets, const std::vector<ui::Hit>& inert) {
  AccessTree t;
  t.title = v.title.empty() ? "quillon kilns" : v.title;
  t.k = v.k;
  std::vector<AccessNode> nodes;
  // A row of a scrolled list outside its view is drawn nowhere: it joins the tree when it scrolls in.
  for (const ui::Hit& h : targets)
    if (!h.hidden) nodes.push_back(control(h, true, v));
  for (const ui::Hit& h : inert) nodes.push_back(control(h, false, v));
  pageLabels(v, nodes);
  nodes = inReadingOrder(std::move(nodes));
  // The message line is always there, empty or not, so that what appears on it is announced; it comes
  // last, though it is drawn beside the bottom row of buttons.
  int top = int(v.page == Page::start ? startMessageTop : messageTop);
  nodes.push_back(label(v.msg, v.page == Page::done ? doneMessage : ui::Rect{36, top, 864, top + 18}, true));
  std::map<std::string, int> seen;
  for (AccessNode& n : nodes) {
    if (!n.key.empty()) continue;  // a label that changes every second keeps one key
    std::string key = std::string(roleName(n.role)) + ":" + n.name;
    // A live label keeps its key as its text changes, so that the change is one of its name.
    if (n.live) key = std::string(roleName(n.role)) + ":live@" + std::to_string(n.bounds.minY);
    if (n.role == Role::progressBar || n.role == Role::text) key = roleName(n.role);
    int& count = seen[key];
    n.key = count ? key + "#" + std::to_string(count) : key;
    count++;
  }
  t.nodes = std::move(nodes);
  return t;
}

const AccessNode* findNode(const AccessTree& t, const std::string& key) {
  for (const AccessNode& n : t.nodes)
    if (n.key == key) return &n;
  return nullptr;
}

const char* roleName(AccessNode::Role r) {
  switch (r) {
    case Role::button:
      return "button";
    case Role::checkBox:
      return "check box";
    case Role::link:
      return "link";
    case Role::listItem:
      return "list item";
    case Role::label:
      return "label";
    case Role::progressBar:
      return "progress bar";
    case Role::text:
      return "text";
  }
  return "label";
}

}  // namespace kiln::app
