#include "manifest/state.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utf8proc.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/files.h"

namespace kiln::manifest {
namespace {

using kiln::testing::ScopedEnv;
using kiln::testing::TempDir;
using ::testing::ElementsAre;

bool validUTF8(const std::string& s) {
  auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  for (utf8proc_ssize_t left = utf8proc_ssize_t(s.size()); left > 0;) {
    utf8proc_int32_t c;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

long entriesIn(const std::string& dir) {
  using It = std::filesystem::directory_iterator;
  return std::distance(It(dir), It());
}

TEST(EncodeState, ByteForByte) {
  State st{"/home/u/kiln", "/media/cd", "0123abcd", std::nullopt, {}};
  EXPECT_EQ(encodeState(st),
            "{\n  \"root\": \"/home/u/kiln\",\n  \"game\": \"/media/cd\",\n  \"built\": \"0123abcd\",\n"
            "  \"picked\": null\n}");
  st.Picked = std::vector<std::string>{};
  EXPECT_EQ(encodeState(st),
            "{\n  \"root\": \"/home/u/kiln\",\n  \"game\": \"/media/cd\",\n  \"built\": \"0123abcd\",\n"
            "  \"picked\": []\n}");
  st.Picked = std::vector<std::string>{"hd", "music"};
  EXPECT_EQ(encodeState(st),
            "{\n  \"root\": \"/home/u/kiln\",\n  \"game\": \"/media/cd\",\n  \"built\": \"0123abcd\",\n"
            "  \"picked\": [\n    \"hd\",\n    \"music\"\n  ]\n}");
}

// The step times follow the other keys only when a build finished; a state without them is written as
// before they were kept (ByteForByte above).
TEST(EncodeState, StepTimesAfterTheOtherKeys) {
  State st{
      "/r", "/g", "c", std::nullopt, {{0, "Getting the kiln's source", 41}, {1, "Tools \"a\" & <b>", 600}}};
  EXPECT_EQ(
      encodeState(st),
      "{\n  \"root\": \"/r\",\n  \"game\": \"/g\",\n  \"built\": \"c\",\n  \"picked\": null,\n"
      "  \"times\": [\n"
      "    {\"step\": 0, \"text\": \"Getting the kiln's source\", \"seconds\": 41},\n"
      "    {\"step\": 1, \"text\": \"Tools \\\"a\\\" \\u0026 \\u003cb\\u003e\", \"seconds\": 600}\n  ]\n}");
  State back;
  ASSERT_TRUE(decodeState(encodeState(st), back).ok());
  EXPECT_EQ(back.Times, st.Times);
}

TEST(DecodeState, StepTimes) {
  const std::vector<StepTime> kept{{2, "old", 5}};
  struct Case {
    const char* text;
    std::vector<StepTime> after;
    bool error;
  } cases[] = {
      {R"({"root": "/r"})", kept, false},  // a state from before the times were kept
      {R"({"times": [{"STEP": 3, "text": "t", "seconds": 90}, {"text": "no number"}]})",
       {{3, "t", 90}, {0, "no number", 0}},
       false},
      {R"({"times": []})", {}, false},
      // A fraction, a text or a number past 2^53 where a whole number belongs keeps the old list.
      {R"({"times": [{"step": 1.5, "text": "t", "seconds": 9}]})", kept, true},
      {R"({"times": [{"step": 1, "text": "t", "seconds": "9"}]})", kept, true},
      {R"({"times": [{"step": 1, "text": "t", "seconds": 1e300}]})", kept, true},
      {R"({"times": {"step": 1}})", kept, true},
  };
  for (const Case& c : cases) {
    State st{"/d", "/g", "b", std::nullopt, kept};
    Error e = decodeState(c.text, st);
    EXPECT_EQ(bool(e), c.error) << c.text << ": " << e.text();
    EXPECT_EQ(st.Times, c.after) << c.text;
  }
}

TEST(EncodeState, Escapes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x01\x08\x0c\x1f\x7f", 5), "\"\\u0001\\u0008\\u000c\\u001f\x7f\""},
      {std::string("nul\0", 4), R"("nul\u0000")"},
      {"\u00e9\u4e2d\U0001F600", "\"\u00e9\u4e2d\U0001F600\""},
      {"\u2028\u2029", R"("\u2028\u2029")"},
      {"bad\xff\xc3", R"("bad\udcff\udcc3")"},
      {"\xed\xa0\x80", R"("\udced\udca0\udc80")"},  // a surrogate in UTF-8 form is no character
  };
  for (const Case& c : cases) {
    State st{c.in, "", "", std::nullopt, {}};
    std::string json = encodeState(st);
    EXPECT_EQ(json.substr(12, json.find(",\n") - 12), c.out) << c.in;
  }
}

TEST(DecodeState, RoundTrip) {
  State st{"/r<&>", "g\u2028\"", "b", std::vector<std::string>{"x", "y"}, {}};
  State back;
  ASSERT_TRUE(decodeState(encodeState(st), back).ok());
  EXPECT_EQ(back.Root, st.Root);
  EXPECT_EQ(back.Game, st.Game);
  EXPECT_EQ(back.Built, st.Built);
  EXPECT_EQ(back.Picked, st.Picked);
}

// A folder name on Linux is any bytes: names that are not UTF-8 come back byte for byte, from the
// program's own file (where they are escapes, so the file stays UTF-8 JSON) and from one that holds
// them raw; files of earlier versions read as they did.
TEST(DecodeState, FolderNamesThatAreNotUTF8ComeBackByteForByte) {
  const std::string names[] = {
      "/media/G\xe9mes",  // Latin-1
      "/m/\x80\xff\xc3",
      "/m/\xc3",                      // a character cut short
      std::string("/m/\xe9\0ab", 7),  // a stray byte, then NUL and hex digits
      "/m/\xed\xb2\x80",              // a lone surrogate in UTF-8 form
      "/m/\\udce9 \u00e9 \ufffd",     // the escape's own text, valid characters
  };
  for (const std::string& name : names) {
    State st{name + "/kiln", name, "c", std::vector<std::string>{name}, {{1, name, 2}}};
    std::string json = encodeState(st);
    EXPECT_EQ(validUTF8(json), true) << json;
    State back;
    ASSERT_TRUE(decodeState(json, back).ok()) << json;
    EXPECT_EQ(back.Root, st.Root) << json;
    EXPECT_EQ(back.Game, st.Game) << json;
    EXPECT_EQ(back.Picked, st.Picked) << json;
    EXPECT_EQ(back.Times, st.Times) << json;
  }
  struct Case {
    std::string text, game;
  } files[] = {
      {"{\"game\": \"/media/G\xe9mes\", \"root\": \"/r\"}", "/media/G\xe9mes"},  // raw bytes
      {R"({"game": "/m/\udce9\uDCFF"})", "/m/\xe9\xff"},
      {R"({"game": "/m/G\ufffdmes"})", "/m/G\ufffdmes"},  // written by an earlier version
      {R"({"game": "caf\u00e9 \ud83d\ude00"})", "caf\u00e9 \U0001F600"},
      {R"({"game": "nul\u0000ab"})", std::string("nul\0ab", 6)},
  };
  for (const Case& c : files) {
    State st;
    ASSERT_TRUE(decodeState(c.text, st).ok()) << c.text;
    EXPECT_EQ(st.Game, c.game) << c.text;
  }
  // What is no JSON stays refused: a lone surrogate that stands for no byte, a raw byte outside a string.
  for (std::string text : {R"({"game": "\udc41"})", R"({"game": "\ud800"})", "{\"game\": \"g\"}\xff"}) {
    State st{"/r", "/old", "", std::nullopt, {}};
    EXPECT_TRUE(decodeState(text, st)) << text;
    EXPECT_EQ(st.Game, "/old") << text;
  }
}

TEST(DecodeState, ReadsOverTheEarlierValues) {
  const State before{"/default", "/old-game", "old", std::vector<std::string>{"keep"}, {}};
  struct Case {
    const char* text;
    State after;
    bool error;
  } cases[] = {
      {R"({"built": "abc"})", {"/default", "/old-game", "abc", std::vector<std::string>{"keep"}, {}}, false},
      {R"({"ROOT": "/r", "Root": "/last", "picked": null})",
       {"/last", "/old-game", "old", std::vector<std::string>{"keep"}, {}},
       false},
      {R"({"picked": []})", {"/default", "/old-game", "old", std::vector<std::string>{}, {}}, false},
      // A wrong type keeps that field and still reads the others.
      {R"({"root": 5, "game": "/new", "picked": ["a", 3], "built": "n"})",
       {"/default", "/new", "n", std::vector<std::string>{"keep"}, {}},
       true},
      {"not json", before, true},
      {R"({"root": "/r")", before, true},
      {R"(["root"])", before, true},
      {"null", before, false},
  };
  for (const Case& c : cases) {
    State st = before;
    Error e = decodeState(c.text, st);
    EXPECT_EQ(bool(e), c.error) << c.text << ": " << e.text();
    EXPECT_EQ(st.Root, c.after.Root) << c.text;
    EXPECT_EQ(st.Game, c.after.Game) << c.text;
    EXPECT_EQ(st.Built, c.after.Built) << c.text;
    EXPECT_EQ(st.Picked, c.after.Picked) << c.text;
  }
}

TEST(StatePath, FallsBackFromConfigToHomeToHere) {
  TempDir t;
  {
    ScopedEnv home("HOME", (t / "home").c_str()), xdg("XDG_CONFIG_HOME", (t / "cfg").c_str());
    EXPECT_EQ(statePath("zorbo-kiln"), t / "cfg/kiln-launcher/zorbo-kiln.json");
    EXPECT_EQ(statePath("."), t / "cfg/kiln-launcher/.json");
  }
  {
    ScopedEnv home("HOME", (t / "home").c_str()), xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(statePath("zorbo-kiln"), t / "home/.config/kiln-launcher/zorbo-kiln.json");
  }
  {
    ScopedEnv home("HOME", nullptr), xdg("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(statePath("zorbo-kiln"), "kiln-launcher/zorbo-kiln.json");
  }
}

TEST(WriteState, CreatesFoldersAndModes) {
  TempDir t;
  mode_t old = umask(022);
  std::string path = t / "a/b/kiln-launcher/g.json";
  State st{"/r", "/g", "", std::nullopt, {}};
  ASSERT_TRUE(writeState(path, st).ok());
  umask(old);
  EXPECT_EQ(kiln::testing::readFile(path), encodeState(st));
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  ASSERT_EQ(stat((t / "a/b").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  // Only the state file is left in its folder.
  EXPECT_EQ(entriesIn(t / "a/b/kiln-launcher"), 1);
}

TEST(WriteState, FailuresLeaveTheOldFileWhole) {
  TempDir t;
  std::string path = t / "kiln-launcher/g.json";
  State old{"/old", "/old-game", "", std::nullopt, {}};
  ASSERT_TRUE(writeState(path, old).ok());
  // A temporary file left behind by an earlier crash is in nobody's way.
  kiln::testing::writeFile(path + ".1-00000000.tmp", "{\"root\": ");

  // The disk fills up in the middle of the write.
  State big{std::string(4096, 'r'), "/new", "", std::nullopt, {}};
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &small);
  Error e = writeState(path, big);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(e) << "a write past the size limit must fail";

  State back;
  ASSERT_TRUE(decodeState(kiln::testing::readFile(path), back).ok());
  EXPECT_EQ(back.Root, "/old");
  EXPECT_EQ(entriesIn(t / "kiln-launcher"), 2) << "the failed write's temporary file is removed";

  // A state path that is a folder cannot be replaced.
  std::filesystem::create_directories(t / "dir.json");
  EXPECT_TRUE(writeState(t / "dir.json", old));
  ASSERT_TRUE(writeState(path, big).ok());
  ASSERT_TRUE(decodeState(kiln::testing::readFile(path), back).ok());
  EXPECT_EQ(back.Root, big.Root);
}

}  // namespace
}  // namespace kiln::manifest
