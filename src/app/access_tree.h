// The accessibility tree: what assistive technology (a screen reader, a switch device) is told about
// one frame. It is made from what the frame already knows, the targets its buttons registered (with
// their kind, whole name and state) and the view it was painted from, so it never says something the
// window does not show. The platform's bridge (AT-SPI on Linux, UI Automation on Windows) serves it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/view.h"
#include "ui/canvas.h"

namespace kiln::app {

struct AccessNode {
  enum class Role { button, checkBox, link, listItem, label, progressBar, text };
  Role role = Role::label;
  std::string name;  // a control's whole label; a label's text; the progress bar's step line
  ui::Rect bounds;   // logical pixels of the 900 by 580 design
  bool focusable = false;  // a control: Tab reaches it, activating it presses it
  bool focused = false;
  bool disabled = false;
  bool checked = false;
  bool live = false;     // a label whose changes are announced as they happen
  double value = 0;      // the progress bar: percent done, 0 to 100
  std::string text;      // the text node: the console's lines, one per line
  // Tells the node apart from the others of its tree and finds it again in the next one: its role and
  // name, and a number when several share them.
  std::string key;
  bool operator==(const AccessNode&) const = default;
};

struct AccessTree {
  std::string title;  // the window's name
  double k = 1;       // device pixels per logical pixel
  std::vector<AccessNode> nodes;  // in reading order: rows from the top, each left to right
  bool operator==(const AccessTree&) const = default;
};

// The tree of the frame painted from v, whose enabled targets are `targets` and whose disabled
// buttons are `inert`. A target is focused when it is v.ring.
AccessTree accessTree(const View& v, const std::vector<ui::Hit>& targets, const std::vector<ui::Hit>& inert);

// The progress bar's value as the work page draws it (v.fraction), in percent.
double progressPercent(const View& v);

// The node whose key is key, or nullptr.
const AccessNode* findNode(const AccessTree& t, const std::string& key);

// The role's name as the platforms' tools show it in tests and logs ("button", "check box", ...).
const char* roleName(AccessNode::Role r);

}  // namespace kiln::app
