/*
 * Checks which changes are found between two small trees, and in what order. Each test builds its
 * trees afresh from the same helpers, edits one of them and compares the result as a single line
 * of words. Because that line holds the whole list, an event too many or in the wrong place fails
 * a test just as a missing one does.
 */
#include "platform/access_changes.h"

#include <gtest/gtest.h>

#include <functional>

namespace kiln::platform {
namespace {

using app::AccessNode;
using app::AccessTree;
using Role = AccessNode::Role;

AccessNode node(Role role, std::string name, std::string key) {
  AccessNode n;
  n.role = role;
  n.name = std::move(name);
  n.key = std::move(key);
  n.focusable = role == Role::button || role == Role::checkBox;
  return n;
}

// The work page, small: a live step line, a button with the focus, a check box, the bar, the console.
AccessTree workTree() {
  AccessTree t;
  t.title = "Zorbo Rodi";
  t.nodes = {node(Role::label, "Step 1 of 3:  Fetching", "label:live@162"), node(Role::progressBar, "Build progress", "progress bar"),
             node(Role::checkBox, "Show details", "check box:Show details"), node(Role::button, "Cancel", "button:Cancel"),
             node(Role::text, "Console", "text")};
  t.nodes[0].live = true;
  t.nodes[1].value = 10;
  // The cases that move or drop the focus start from this button, at index 3; they address nodes
  // by index, so the order above matters to them.
  t.nodes[3].focused = true;
  t.nodes[4].text = "one";
  return t;
}

// A change in words: "kind key before>after", enough to tell every field that matters apart.
std::string said(const std::vector<AccessChange>& changes) {
  // Indexed by the kind's number, so the words must stand in the order of AccessChange::Kind.
  static const char* kinds[] = {"structure", "focus", "name", "announce", "enabled", "checked", "value", "text"};
  std::string out;
  for (const AccessChange& c : changes) {
    if (!out.empty()) out += "; ";
    // The space follows the kind even when the key is empty: a structure change reads "structure "
    // and a title change has two spaces after "name".
    out += std::string(kinds[c.kind]) + " " + c.key;
    if (c.kind == AccessChange::name || c.kind == AccessChange::announce || c.kind == AccessChange::text)
      out += " " + c.before + ">" + c.after;
    if (c.kind == AccessChange::enabled || c.kind == AccessChange::checked) out += c.on ? " on" : " off";
    // The cast drops the fraction, so 10 to 40 prints as "10>40" without decimals.
    if (c.kind == AccessChange::value) out += " " + std::to_string(int(c.from)) + ">" + std::to_string(int(c.to));
  }
  return out;
}

// Each case edits one thing in a fresh copy of the work page and keeps every key, so no case
// expects a structure change.
TEST(AccessChanges, EachChangeOfAKeptNodeIsOneEventAndTheSameTreeNone) {
  struct Case {
    const char* what;
    std::function<void(AccessTree&)> change;
    std::string want;
  };
  const Case cases[] = {
      {"nothing", [](AccessTree&) {}, ""},
      {"the live step line",
       [](AccessTree& t) { t.nodes[0].name = "Step 2 of 3:  Unpacking"; },
       "name label:live@162 Step 1 of 3:  Fetching>Step 2 of 3:  Unpacking; "
       "announce label:live@162 Step 1 of 3:  Fetching>Step 2 of 3:  Unpacking"},
      {"a live line emptied is no announcement", [](AccessTree& t) { t.nodes[0].name = ""; },
       "name label:live@162 Step 1 of 3:  Fetching>"},
      {"a button's name", [](AccessTree& t) { t.nodes[3].name = "Stop"; }, "name button:Cancel Cancel>Stop"},
      {"disabled", [](AccessTree& t) { t.nodes[3].disabled = true; }, "enabled button:Cancel off"},
      {"checked", [](AccessTree& t) { t.nodes[2].checked = true; }, "checked check box:Show details on"},
      {"the progress", [](AccessTree& t) { t.nodes[1].value = 40; }, "value progress bar 10>40"},
      {"the console", [](AccessTree& t) { t.nodes[4].text = "one\ntwo"; }, "text text one>one\ntwo"},
      {"the title", [](AccessTree& t) { t.title = "Other"; }, "name  Zorbo Rodi>Other"},
      {"the focus moves",
       [](AccessTree& t) {
         // Losing the focus is no event by itself; only the node that gains it is reported.
         t.nodes[3].focused = false;
         t.nodes[2].focused = true;
       },
       "focus check box:Show details"},
      {"the focus goes", [](AccessTree& t) { t.nodes[3].focused = false; }, ""},
  };
  for (const Case& c : cases) {
    AccessTree next = workTree();
    c.change(next);
    EXPECT_EQ(said(accessChanges(workTree(), next)), c.want) << c.what;
  }
}

// Only the message line is in both pages. The other nodes of the new page are new, so they report
// no name, and the old page's vanished nodes are covered by the structure change alone.
TEST(AccessChanges, AnotherPageIsOneStructureChangeFirstAndItsFocusLast) {
  AccessTree done;
  done.title = "Zorbo Rodi";
  done.nodes = {node(Role::label, "Ready to play", "label:Ready to play"), node(Role::button, "Play", "button:Play"),
                node(Role::label, "Built", "label:live@500")};
  done.nodes[1].focused = true;
  done.nodes[2].live = true;
  // The message line keeps its key from page to page: its new text is announced after the structure.
  AccessTree work = workTree();
  // Empty here and "Built" on the next page, so the kept key yields both a name change and an
  // announcement.
  work.nodes.push_back(node(Role::label, "", "label:live@500"));
  work.nodes.back().live = true;
  EXPECT_EQ(said(accessChanges(work, done)),
            "structure ; name label:live@500 >Built; announce label:live@500 >Built; focus button:Play");
  // The same nodes in another order (a list scrolled) change the structure too.
  AccessTree swapped = workTree();
  // The focused button moves from index 3 to 2 but is matched by its key, so no focus event
  // follows.
  std::swap(swapped.nodes[2], swapped.nodes[3]);
  EXPECT_EQ(said(accessChanges(workTree(), swapped)), "structure ");
}

}  // namespace
}  // namespace kiln::platform
