#include "fetch/streamed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiln::fetch {
namespace {

// Names and paths come back as they were added, across blocks, whether the path is the name's end or
// not, shorter or longer than the entry before's; dropping blocks keeps what is after them.
TEST(StreamedRecord, NamesAndPathsComeBackAcrossBlocksAndAfterADrop) {
  struct Added {
    std::string name, rel;
  };
  std::vector<Added> added;
  for (int i = 0; i < 9000; i++) {
    std::string dir = "top/d" + std::to_string(i / 100) + "/";
    std::string name = dir + (i % 3 == 0 ? "a-much-longer-file-name-" : "f") + std::to_string(i);
    if (i % 50 == 7) name = "top/" + std::to_string(i);                 // shares little with the one before
    std::string rel = name.substr(4);                                     // the usual case: the top folder dropped
    if (i % 11 == 0) rel = "other\\" + std::to_string(i % 4) + "\\x";    // a path of its own (as on Windows)
    if (i % 97 == 0) rel = name;                                          // the whole name
    added.push_back({name, rel});
  }
  Streamed s;
  for (const Added& a : added) {
    StreamedEntry& e = s[s.add(a.name, a.rel)];
    e.size = a.name.size();
  }
  ASSERT_EQ(s.size(), added.size());
  size_t seen = 0;
  for (Streamed::Walk w(s); w.ok(); w.next(), seen++) {
    ASSERT_EQ(w.name(), added[w.index()].name) << w.index();
    ASSERT_EQ(w.rel(), added[w.index()].rel) << w.index();
    ASSERT_EQ(s[w.index()].size, added[w.index()].name.size());
  }
  EXPECT_EQ(seen, added.size());

  s.dropBefore(5000);  // the first block only: the second holds 5000
  EXPECT_EQ(s.first(), 4096u);
  for (size_t from : {size_t(4096), size_t(4097), size_t(8191), size_t(8192), size_t(8999)}) {
    Streamed::Walk w(s, from);
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w.index(), from);
    EXPECT_EQ(w.name(), added[from].name) << from;
    EXPECT_EQ(w.rel(), added[from].rel) << from;
  }
}

}  // namespace
}  // namespace kiln::fetch
