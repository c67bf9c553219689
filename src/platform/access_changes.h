// What changed from one accessibility tree of the window to the next, as the events a bridge raises
// for assistive technology. Nodes are matched by their keys (app::AccessNode::key).
#pragma once

#include <string>
#include <vector>

#include "app/access_tree.h"

namespace kiln::platform {

struct AccessChange {
  enum Kind {
    structure,  // nodes came or went, or their order changed (another page, a list scrolled)
    focus,      // the node took the keyboard focus
    name,       // the node's name changed (the window's title when key is empty)
    announce,   // a live label's new text, to be read out
    enabled,    // the node was enabled (on) or disabled
    checked,    // the check box was checked (on) or cleared
    value,      // the progress bar's percent changed
    text,       // the text node's lines changed
  };
  Kind kind = structure;
  std::string key;
  std::string before, after;  // name, announce, text: the old and the new text
  double from = 0, to = 0;    // value
  bool on = false;            // enabled, checked
  bool operator==(const AccessChange&) const = default;
};

// The changes from last to next, in this order: the structure, the title, then each node of next in
// reading order (its name, announcement, states, value and text), and the focus last, so that a reader
// speaks the node that took the focus after what changed around it. Nodes that are new report only
// their focus: assistive technology reads them whole after the structure changed.
std::vector<AccessChange> accessChanges(const app::AccessTree& last, const app::AccessTree& next);

}  // namespace kiln::platform
