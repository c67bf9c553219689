/*
 * Tries the binder on zlib, which must be installed, and on a library that doesn't exist. It then
 * checks that a table with a missing name is refused as a whole, and that the refusal is
 * remembered without binding again.
 */
#include "sys/library.h"

#include <gtest/gtest.h>

namespace kiln::sys {
namespace {

using ZlibVersion = const char* (*)();

TEST(LibraryBinder, BindsWhatIsThereAndNamesWhatIsNot) {
  LibraryBinder zlib("libz.so.1");
  ZlibVersion version = nullptr;
  zlib.bind(version, "zlibVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(zlib.failure(), "");
  EXPECT_NE(std::string(version()), "");

  ZlibVersion missing = nullptr, after = nullptr;
  zlib.bind(missing, "no_such_function");
  zlib.bind(after, "another_missing_one");
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(zlib.failure(), "libz.so.1 has no no_such_function");  // the first missing name

  LibraryBinder absent("libkiln-absent.so.9");
  // Starts non-null, to show that a failed bind overwrites the pointer.
  ZlibVersion none = version;
  absent.bind(none, "zlibVersion");
  EXPECT_EQ(none, nullptr);
  EXPECT_NE(absent.failure().find("libkiln-absent.so.9"), std::string::npos) << absent.failure();
}

struct TwoNames {
  ZlibVersion version = nullptr;
  ZlibVersion missing = nullptr;
};

TEST(LibraryBinder, ATableIsBoundOnceAndItsFailureKept) {
  int binds = 0;
  auto bindAll = [&](LibraryBinder& lib, TwoNames& api) {
    binds++;
    lib.bind(api.version, "zlibVersion");
    lib.bind(api.missing, "no_such_function");
  };
  std::string why;
  EXPECT_EQ(loadedOnce<TwoNames>("libz.so.1", bindAll, &why), nullptr);
  EXPECT_EQ(why, "libz.so.1 has no no_such_function");
  // Cleared so that the second call has to fill it again from the kept failure.
  why.clear();
  // The same table and lambda types reach the same statics, so bindAll doesn't run again.
  EXPECT_EQ(loadedOnce<TwoNames>("libz.so.1", bindAll, &why), nullptr);
  EXPECT_EQ(why, "libz.so.1 has no no_such_function");
  EXPECT_EQ(binds, 1);
}

}  // namespace
}  // namespace kiln::sys
