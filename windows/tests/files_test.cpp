// File steps on Windows: the system's reasons as causes, and paths longer than the old 260-character limit.
#include <fcntl.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "check.h"
#include "fetch/unzip.h"
#include "support/zipbuilder.h"
#include "sys/files.h"
#include "sys/lookup.h"
#include "sys/path.h"
#include "sys/wide_windows.h"

using namespace kiln;
using namespace kiln::wintest;

TEST_CASE("the system's reasons come without a full stop of their own, so that a reason ends in one") {
  for (DWORD code : {DWORD(ERROR_INVALID_NAME), DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_ACCESS_DENIED),
                     DWORD(ERROR_DISK_FULL), DWORD(ERROR_INVALID_HANDLE), DWORD(ERROR_PATH_NOT_FOUND)}) {
    std::string text = sys::systemMessage(code);  // the system writes them as sentences
    if (text.empty() || std::string(" .\r\n").find(text.back()) != std::string::npos) {
      fail("error " + std::to_string(code) + " reads \"" + text + "\"", __FILE__, __LINE__);
    }
  }
}

namespace {

// A relative path of elements 30 characters long and a last name that make base + "\" + it exactly
// length characters.
std::string deepRelative(const std::string& base, size_t length) {
  std::string rel;
  for (int i = 0; base.size() + 1 + rel.size() + 31 + 12 < length; i++) {
    rel += "a-folder-of-a-deep-tree-" + std::to_string(100000 + i) + "\\";
  }
  size_t left = length - base.size() - 1 - rel.size();
  return rel + std::string(left - 4, 'f') + ".txt";
}

// Removes a tree that holds paths past MAX_PATH, which only the long form reaches on Windows.
void removeLongTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(L"\\\\?\\" + sys::widen(path)), ec);
}

}  // namespace

TEST_CASE("the file steps reach a file whose whole path is 400 characters") {
  TempDir t;
  std::string full = t / deepRelative(t.path(), 400);
  CHECK_EQ(full.size(), size_t(400));
  CHECK(sys::widePath(full) == L"\\\\?\\" + sys::widen(full));  // Wine takes it either way; Windows only so
  std::string folder = sys::parentPath(full);
  CHECK(sys::makeDirs(folder).ok());
  CHECK(sys::isDir(folder));
  int fd = sys::openFile(full + ".part", O_WRONLY | O_CREAT | O_TRUNC);
  CHECK(fd >= 0);
  if (fd >= 0) {
    CHECK(sys::writeAll(fd, "deep", full).ok());
    CHECK(sys::closeFile(fd, full).ok());
  }
  CHECK(sys::replaceFile(full + ".part", full).ok());
  CHECK(sys::fileExists(full));
  CHECK(sys::fileSize(full) == std::optional<int64_t>(4));
  CHECK(sys::readFile(full) == std::optional<std::string>("deep"));
  std::vector<std::string> names;
  CHECK(sys::listFolder(folder, [&](const std::string& n, bool) {
    names.push_back(n);
    return true;
  }));
  CHECK(names == std::vector<std::string>{std::string(sys::lastElement(full))});
  sys::removeFile(full);
  CHECK(!sys::fileExists(full));
  removeLongTree(t.path());
}

TEST_CASE("an archive entry whose whole path is 400 characters unpacks") {
  TempDir t;
  std::string dest = t / "build";
  std::string rel = deepRelative(dest, 400);
  std::string name = "zorbo-kiln-1111/" + rel;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  testing::ZipBuilder().file(name, "deep").file("zorbo-kiln-1111/short.txt", "short").write(t / "deep.zip");
  Error err = fetch::unzip(t / "deep.zip", dest);
  CHECK_EQ(err.text(), "");
  std::string full = dest + "\\" + rel;
  CHECK_EQ(full.size(), size_t(400));
  CHECK(sys::readFile(full) == std::optional<std::string>("deep"));
  CHECK(sys::readFile(dest + "\\short.txt") == std::optional<std::string>("short"));
  removeLongTree(t.path());
}
