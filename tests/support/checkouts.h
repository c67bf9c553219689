// What a source's folder may hold before a download, one table for both levels: the archive download on
// its own (src/fetch) and a build run (tests/hostile_test.cpp). A folder with a .git folder is the user's
// working copy: nothing is requested and nothing in it changes. Anything else is downloaded over.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"

namespace kiln::testing {

struct Checkout {
  std::string what;
  std::function<void(const std::string& dir)> make;  // makes the .git beside the folder's other files
  bool workingCopy;
};

inline std::vector<Checkout> checkouts() {
  return {
      {"a .git folder as git makes it",
       [](const std::string& dir) { writeFile(dir + "/.git/HEAD", "ref: refs/heads/main\n"); }, true},
      {"an empty .git folder", [](const std::string& dir) { std::filesystem::create_directories(dir + "/.git"); },
       true},
      // A worktree's or a submodule's .git is a file naming the real one: no working copy of its own here.
      {"a .git file", [](const std::string& dir) { writeFile(dir + "/.git", "gitdir: elsewhere"); }, false},
  };
}

}  // namespace kiln::testing
