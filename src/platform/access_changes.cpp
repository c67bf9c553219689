/*
 * Compares two trees and appends each difference to one list as it is found, so the order of the
 * statements is the order in which the events are raised.
 */
#include "platform/access_changes.h"

namespace kiln::platform {

std::vector<AccessChange> accessChanges(const app::AccessTree& last, const app::AccessTree& next) {
  using C = AccessChange;
  std::vector<C> out;
  // The reference points into out and holds only until the next call, which may move the elements.
  auto change = [&](C::Kind kind, const std::string& key) -> C& {
    out.push_back({});
    out.back().kind = kind;
    out.back().key = key;
    return out.back();
  };
  bool sameNodes = last.nodes.size() == next.nodes.size();
  // Compared position by position, so keys A, B against B, A already differ at index 0.
  for (size_t i = 0; sameNodes && i < next.nodes.size(); i++) sameNodes = last.nodes[i].key == next.nodes[i].key;
  if (!sameNodes) change(C::structure, "");
  if (last.title != next.title) {
    C& c = change(C::name, "");
    c.before = last.title;
    c.after = next.title;
  }
  const app::AccessNode* focused = nullptr;
  for (const app::AccessNode& n : next.nodes) {
    const app::AccessNode* was = app::findNode(last, n.key);
    // Kept for after the loop; a node that already had the focus reports nothing, and of several
    // that gain it the last wins.
    if (n.focused && !(was && was->focused)) focused = &n;
    if (!was) continue;
    auto texts = [&](C::Kind kind, const std::string& before, const std::string& after) {
      C& c = change(kind, n.key);
      c.before = before;
      c.after = after;
    };
    if (was->name != n.name) {
      texts(C::name, was->name, n.name);
      if (n.live && !n.name.empty()) texts(C::announce, was->name, n.name);
    }
    if (was->disabled != n.disabled) change(C::enabled, n.key).on = !n.disabled;
    if (was->checked != n.checked) change(C::checked, n.key).on = n.checked;
    if (was->value != n.value) {
      C& c = change(C::value, n.key);
      c.from = was->value;
      c.to = n.value;
    }
    if (was->text != n.text) texts(C::text, was->text, n.text);
  }
  if (focused) change(C::focus, focused->key);
  return out;
}

}  // namespace kiln::platform
