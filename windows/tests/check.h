// A small self-checking harness for the Windows branches, one program that runs as it is on a real Windows
// and under Wine: test cases register themselves, each prints PASS, FAIL or SKIP (with the reason, for
// what Wine cannot do), and the run closes with one count line.
#pragma once

#include <windows.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace kiln::wintest {

struct Case {
  const char* name;
  std::function<void()> body;
};
std::vector<Case>& cases();

struct Register {
  Register(const char* name, std::function<void()> body) { cases().push_back({name, std::move(body)}); }
};

// Records a failed check of the running case.
void fail(const std::string& what, const char* file, int line);
// Ends the running case as skipped, with the reason printed.
[[noreturn]] void skip(const std::string& reason);

template <class A, class B>
void checkEqual(const A& a, const B& b, const char* as, const char* bs, const char* file, int line) {
  if (a == b) return;
  std::ostringstream o;
  o << as << " == " << bs << "\n      got:  " << a << "\n      want: " << b;
  fail(o.str(), file, line);
}

// True when this runs under Wine, which answers some questions differently from Windows.
bool underWine();

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "\\" + rel; }

 private:
  std::string path_;
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool exists(const std::string& path);
// Polls until done() holds, for at most about ten seconds.
bool eventually(const std::function<bool()>& done);

// The folder of this test program, where the child program lies too.
std::string programFolder();
// The full path of the child program (tests/child.cpp).
std::string childPath();

// Sets an environment variable (nullptr removes it) for the object's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::wstring name_;
  bool had_ = false;
  std::wstring old_;
};

}  // namespace kiln::wintest

#define KILN_CAT2(a, b) a##b
#define KILN_CAT(a, b) KILN_CAT2(a, b)
#define TEST_CASE(name)                                                                       \
  static void KILN_CAT(test_, __LINE__)();                                                    \
  static ::kiln::wintest::Register KILN_CAT(reg_, __LINE__)(name, KILN_CAT(test_, __LINE__)); \
  static void KILN_CAT(test_, __LINE__)()
#define CHECK(cond) ((cond) ? (void)0 : ::kiln::wintest::fail(#cond, __FILE__, __LINE__))
#define CHECK_EQ(a, b) ::kiln::wintest::checkEqual((a), (b), #a, #b, __FILE__, __LINE__)
