// The UI Automation objects of the window's accessibility tree: the root fragment (the window's client
// area, hosted by its HWND, whose children are the nodes in reading order) and one fragment per node,
// with its control type, name, states, screen rectangle and patterns (Invoke for a button, link or list
// item, Toggle for a check box, RangeValue for the progress bar, a read-only Value for the console).
//
// UI Automation may call the objects on any thread and hold them after the window has closed: they
// answer from a Tree, which they keep alive, under its lock, and once it is closed every call answers
// UIA_E_ELEMENTNOTAVAILABLE. Activating or focusing a node only appends a request, which the frame
// thread takes as input events, so a press from assistive technology goes the way of a click.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/access_tree.h"
#include "app/window.h"
#include "platform/uia_windows.h"

namespace kiln::platform::uia {

class Tree {
 public:
  explicit Tree(HWND hwnd) : hwnd_(hwnd) {}

  // The tree now shown, with the client area's top left on the screen in device pixels. A node keeps
  // its number (and so its runtime id) from one tree to the next while its key stays.
  void set(const app::AccessTree& tree, int screenX, int screenY);
  // The number of the node whose key is key in the tree now set, or 0.
  int idOf(const std::string& key) const;
  // What assistive technology asked since the last call, oldest first.
  std::vector<app::Event> take();
  // From now on the objects answer that their element is gone.
  void close();

  HWND hwnd() const { return hwnd_; }

  // What an object reads of its node, copied under the lock.
  struct Found {
    app::AccessNode node;
    size_t index = 0;
    size_t count = 0;
    double k = 1;
    int x = 0, y = 0;
  };
  // Node id (1 and above) as it is now; nullopt when it is gone or the tree is closed.
  std::optional<Found> find(int id) const;
  // The window's title; nullopt once closed.
  std::optional<std::string> title() const;
  // The number of the node at index i of the tree, or 0.
  int idAt(size_t i) const;
  size_t count() const;
  // The number of the focused node, or 0.
  int focusedId() const;
  // The control (else any node) whose screen rectangle holds the point, or 0.
  int idAtPoint(double x, double y) const;
  // Appends a request for the frame thread.
  void ask(const app::Event& e);

 private:
  const HWND hwnd_;
  mutable std::mutex mu_;  // guards the fields below (docs/architecture.md)
  app::AccessTree tree_;
  std::vector<int> ids_;  // the number of each node of tree_
  std::map<std::string, int> known_;
  int next_ = 1;
  int x_ = 0, y_ = 0;
  bool closed_ = false;
  std::vector<app::Event> asked_;
};

// A new reference to the root's object, and to node id's (1 and above).
IRawElementProviderSimple* newRoot(std::shared_ptr<Tree> tree);
IRawElementProviderSimple* newNode(std::shared_ptr<Tree> tree, int id);

// The node's screen rectangle in device pixels.
UiaRect screenRect(const Tree::Found& f);

}  // namespace kiln::platform::uia
