// Unpacking any bytes as an archive into a fresh folder: an error or success, and never a file outside
// the folder. The folder sits beside a sibling whose name shares its prefix ("dest" and "destx"), which
// must stay empty, and the parent must hold nothing new.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "check.h"
#include "fetch/archive.h"
#include "fetch/unzip.h"

namespace {

std::string base;  // this process's own folder, made once

int removeOne(const char* path, const struct stat*, int, struct FTW*) {
  return ::remove(path);
}

void removeTree(const std::string& path) {
  ::nftw(path.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

// The names in a folder, "." and ".." left out.
int entries(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return -1;
  int n = 0;
  while (dirent* e = ::readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
  ::closedir(d);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kiln-unzip-fuzz-XXXXXX";
  if (!::mkdtemp(pattern.data())) std::abort();
  base = pattern;
  std::atexit([] { removeTree(base); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string work = base + "/w";
  ::mkdir(work.c_str(), 0755);
  std::string zip = work + "/in.zip", dest = work + "/x/dest", sibling = work + "/x/destx";
  ::mkdir((work + "/x").c_str(), 0755);
  ::mkdir(dest.c_str(), 0755);
  ::mkdir(sibling.c_str(), 0755);
  int fd = ::open(zip.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, data, size) == ssize_t(size));
  ::close(fd);

  (void)kiln::fetch::unzip(zip, dest);

  FUZZ_CHECK(entries(sibling) == 0);
  FUZZ_CHECK(entries(work + "/x") == 2);
  FUZZ_CHECK(entries(work) == 2);  // in.zip and x
  FUZZ_CHECK(entries(base) == 1);
  removeTree(work);
  return 0;
}
