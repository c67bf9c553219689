/*
 * Tables of names run through the naming rules with the windows flag both on and off, so either
 * system's behaviour is checked wherever the tests run. No file is created: each expectation rests
 * on the returned value alone.
 */
#include "fetch/entry_names.h"

#include <gtest/gtest.h>

namespace kiln::fetch {
namespace {

TEST(EntryNames, WhatWindowsCannotHold) {
  // Rows that look alike mark the edges of a rule. "con.tar.gz" is cut at its first dot and leaves
  // "con", a device, while "COM10" has two characters after COM and is none. "CON-x/" ends in an
  // empty element, which is accepted like "." and "..". Of the control characters only those below
  // 0x20 are refused, so 0x7F passes.
  struct Case {
    const char* rel;
    bool holds;  // on Windows; every name holds elsewhere
  } cases[] = {
      {"file.txt", true},
      {"a/b/c.log", true},
      {"a\\b", true},
      {"aux.txt", false},
      {"nul.c", false},
      {"a/COM1.log", false},
      {"a\\com9", false},
      {"CON", false},
      {"con.tar.gz", false},
      {"Prn", false},
      {"lpt5.x/y", false},
      {"CONIN$", false},
      {"conout$.txt", false},
      {"nul .txt", false},           // the spaces before the extension are dropped too
      {"COM\xc2\xb9", false},        // COM¹
      {"lpt\xc2\xb3.txt", false},    // LPT³
      {"COM\xc2\xb4", true},         // ´ is no digit
      {"COM0", true},
      {"COM10", true},
      {"LPT", true},
      {"console", true},
      {"auxiliary.c", true},
      {"nul_x", true},
      {"xcon", true},
      {"CON-x/", true},
      {"evil.", false},
      {"x ", false},
      {"dir./f", false},
      {"dir /f", false},
      {".hidden", true},
      {" lead", true},
      {"file.txt:stream", false},
      {"C:x", false},
      {"a<b", false},
      {"a>b", false},
      {"say \"hi\"", false},
      {"a|b", false},
      {"why?", false},
      {"*.c", false},
      {"tab\there", false},
      {"line\nbreak", false},
      {"del\x7f", true},
      {"Z\xc3\xb6rbo", true},
      {"./a/../b", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windowsCanHold(c.rel, true), c.holds) << c.rel;
    EXPECT_TRUE(windowsCanHold(c.rel, false)) << c.rel;
  }
  EXPECT_EQ(cannotHoldText("top/aux.txt"), "top/aux.txt: a name that Windows cannot hold");
}

TEST(EntryNames, GitFolderSpellings) {
  // Trailing dots and spaces go in any mix: ".git. ." loses its dot, space and dot in turn and
  // leaves ".git". Leading ones stay, so "..git" and " .git" are different names.
  struct Case {
    const char* element;
    bool onLinux, onWindows;
  } cases[] = {
      {".git", true, true},       {".GIT", false, true},    {".Git", false, true},
      {".git.", false, true},     {".git ", false, true},   {".git. .", false, true},
      {".gitignore", false, false}, {"git", false, false}, {".git~1", false, false},
      {"..git", false, false},    {" .git", false, false},  {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isGitElement(c.element, false), c.onLinux) << c.element;
    EXPECT_EQ(isGitElement(c.element, true), c.onWindows) << c.element;
  }
}

TEST(EntryNames, OneFileOnWindows) {
  // Some literals are split in two because a hex escape takes in every hex digit that follows:
  // "\x9f" directly before an e would be read as one longer escape.
  struct Case {
    const char *a, *b;
    bool oneOnWindows;
  } cases[] = {
      {"README.md", "readme.MD", true},
      {"a\\B.txt", "A\\b.txt", true},
      {"\xc3\x84rger.txt", "\xc3\xa4rger.txt", true},         // Ä, ä
      {"\xce\xa3igma", "\xcf\x83igma", true},                 // Σ, σ
      {"\xd0\x96", "\xd0\xb6", true},                         // Ж, ж
      {"\xc5\xbf", "s", true},                                // ſ has S for its upper case
      {"stra\xc3\x9f" "e", "STRASSE", false},                 // ß has no simple upper case
      {"\xc4\xb0", "i", false},                               // İ and i
      {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8", false},        // Deseret beyond the table's units
      {"a", "b", false},
      {"\xff" "a", "\xff" "A", true},                         // not UTF-8: the letters still fold
  };
  for (const Case& c : cases) {
    // Names are one file when their keys are equal: "README.md" and "readme.MD" both become
    // "README.MD".
    EXPECT_EQ(fileKey(c.a, true) == fileKey(c.b, true), c.oneOnWindows) << c.a << " " << c.b;
    // Without the Windows rules the key is the path itself, so even pairs that differ only in case
    // stay apart.
    EXPECT_NE(fileKey(c.a, false), fileKey(c.b, false)) << c.a << " " << c.b;
  }
  EXPECT_EQ(fileKey("Docs/Read Me.txt", false), "Docs/Read Me.txt");
  EXPECT_EQ(casePairText("top/README", "top/readme"),
            "top/README and top/readme differ only in letter case: one file on Windows, which keeps the later");
}

}  // namespace
}  // namespace kiln::fetch
