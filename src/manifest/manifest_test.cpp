/*
 * Checks how JSON text becomes manifests and catalogs, and what the small rules on a loaded
 * manifest answer. The loading tests feed literal JSON through loadManifest or loadCatalog and
 * compare fields or error texts; the limit tests build texts of millions of bytes and also cover
 * decodeState, which shares the size rule. The later tests skip JSON and fill a Manifest or a map
 * by hand. Table-driven tests add the input to each failure message, so that a failing row can be
 * told from the others.
 */
#include "manifest/manifest.h"

#include "manifest/state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kiln::manifest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// For texts that should load. EXPECT is used because ASSERT needs a function returning void; after
// a failure the caller goes on with an empty manifest instead of reading a result that is not
// there.
Manifest mustLoad(std::string_view text) {
  auto m = loadManifest(text);
  EXPECT_TRUE(m.ok()) << m.error().text();
  return m.ok() ? *m : Manifest{};
}

// Gives each field a value of its own, so that two keys swapped in the field lists would show up.
// The nested "unknown" value must be skipped without disturbing the keys around it.
TEST(LoadManifest, ReadsEveryField) {
  Manifest m = mustLoad(R"({
    "title": "Zorbo Rodi", "repo": "quillon/zorbo-kiln", "accent": "#d9531e",
    "note": {"windows": "W", "default": "D"},
    "game": {"name": "Zorbo", "files": ["A.EXE", "B|C"], "steam": "Zorbo", "registry": ["HKLM\\X\\Y"]},
    "sources": [{"repo": "quillon/quarry", "ref": "abc", "dir": "quarry"}],
    "setup": {"windows": ["cmd", "/c"], "default": []},
    "play": "Zorbo Rodi*",
    "choices": [{"id": "hd", "label": "HD", "note": "Sharper"}, {"id": "x", "label": "X"}],
    "unknown": {"deep": [1, 2, 3]},
    "space": 4.5
  })");
  // 4.5 has an exact binary form, so comparing for equality is sound here.
  EXPECT_EQ(m.Space, 4.5);
  EXPECT_EQ(m.Title, "Zorbo Rodi");
  EXPECT_EQ(m.Repo, "quillon/zorbo-kiln");
  EXPECT_EQ(m.Accent, "#d9531e");
  EXPECT_EQ(m.Note, (std::map<std::string, std::string>{{"default", "D"}, {"windows", "W"}}));
  EXPECT_EQ(m.Game.Name, "Zorbo");
  // Loading keeps "B|C" as one string; hasFile splits the alternatives when it looks for them.
  EXPECT_THAT(m.Game.Files, ElementsAre("A.EXE", "B|C"));
  EXPECT_EQ(m.Game.Steam, "Zorbo");
  EXPECT_THAT(m.Game.Registry, ElementsAre("HKLM\\X\\Y"));
  ASSERT_EQ(m.Sources.size(), 1u);
  EXPECT_EQ(m.Sources[0].Repo, "quillon/quarry");
  EXPECT_EQ(m.Sources[0].Ref, "abc");
  EXPECT_EQ(m.Sources[0].Dir, "quarry");
  EXPECT_THAT(m.Setup["windows"], ElementsAre("cmd", "/c"));
  EXPECT_THAT(m.Setup["default"], IsEmpty());
  EXPECT_EQ(m.Play, "Zorbo Rodi*");
  ASSERT_EQ(m.Choices.size(), 2u);
  EXPECT_EQ(m.Choices[0].ID, "hd");
  EXPECT_EQ(m.Choices[0].Label, "HD");
  EXPECT_EQ(m.Choices[0].Note, "Sharper");
  EXPECT_EQ(m.Choices[1].Note, "");
}

TEST(LoadManifest, KeysIgnoreLetterCaseAndTheLastOneWins) {
  Manifest m = mustLoad(R"({"TITLE": "one", "Title": "two", "REPO": "a/b", "repo": "c/d", "title": "three",
                            "GaMe": {"NAME": "Zorbo"}, "Pl\u0041y": "x*"})");
  EXPECT_EQ(m.Title, "three");  // an exact repeat of the first key still comes last
  EXPECT_EQ(m.Repo, "c/d");
  EXPECT_EQ(m.Game.Name, "Zorbo");
  EXPECT_EQ(m.Play, "x*");

  // A nested record or map of a later key replaces the earlier one whole.
  Manifest nested = mustLoad(R"({"setup": {"linux": ["a"]}, "SETUP": {"default": ["b"]},
                                 "game": {"name": "One", "steam": "S"}, "Game": {"files": ["F"]},
                                 "note": {"windows": "W"}, "NOTE": {}})");
  // Had the two maps been merged, "linux" would still be here and perOS would return "a" on a
  // Linux build.
  EXPECT_EQ(nested.Setup, (std::map<std::string, std::vector<std::string>>{{"default", {"b"}}}));
  EXPECT_EQ(perOS(nested.Setup), std::vector<std::string>{"b"});
  EXPECT_EQ(nested.Game.Name, "");
  EXPECT_EQ(nested.Game.Steam, "");
  EXPECT_THAT(nested.Game.Files, ElementsAre("F"));
  EXPECT_THAT(nested.Note, IsEmpty());
  // A null key leaves what an earlier key gave, as an absent one would.
  Manifest kept = mustLoad(R"({"game": {"name": "One"}, "GAME": null, "title": "T", "Title": null})");
  EXPECT_EQ(kept.Game.Name, "One");
  EXPECT_EQ(kept.Title, "T");

  // Unicode folding: the long s folds to "s"; a letter with a diaeresis is not its plain letter.
  Manifest folded =
      mustLoad(R"({"\u017Fteam": "no such key", "game": {"\u017Fteam": "Zorbo"}, "pla\u00FF": "z"})");
  // The same key appears twice: at the top level, where a manifest has no "steam" field, it is
  // ignored, and inside "game" it fills Steam.
  EXPECT_EQ(folded.Game.Steam, "Zorbo");
  EXPECT_EQ(folded.Play, "");
}

TEST(LoadManifest, NullAndAbsentLeaveFieldsEmpty) {
  Manifest m = mustLoad(R"({"title": null, "note": null, "game": {"files": null}, "sources": [null],
                            "setup": {"windows": null}})");
  EXPECT_EQ(m.Title, "");
  // Space is optional so that a manifest that says nothing differs from one that says 0.
  EXPECT_EQ(m.Space, std::nullopt);
  EXPECT_THAT(m.Note, IsEmpty());
  EXPECT_THAT(m.Game.Files, IsEmpty());
  ASSERT_EQ(m.Sources.size(), 1u);  // a null element is an empty one
  EXPECT_EQ(m.Sources[0].Repo, "");
  // A present key with a null value still hides "default".
  ASSERT_EQ(m.Setup.count("windows"), 1u);
  // The count has to be checked first, because operator[] would itself insert an empty list for an
  // absent key.
  EXPECT_THAT(m.Setup["windows"], IsEmpty());
  // A whole document of null counts as a successful load that leaves every field as it was.
  EXPECT_EQ(mustLoad("null").Title, "");
}

TEST(LoadManifest, WrongTypesAndBadTextFail) {
  // error is only a part of the expected text. The path in it names record fields, outermost
  // first, but neither the position in an array nor the key in a map: the bad "windows" value is
  // reported under "setup" alone.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"title": 5})", "title: type must be string, but is number"},
      {R"({"game": {"files": "A.EXE"}})", "game: files: type must be array, but is string"},
      {R"({"sources": [{"repo": true}]})", "sources: repo: type must be string, but is boolean"},
      {R"({"setup": {"windows": "cmd"}})", "setup: type must be array, but is string"},
      {R"({"note": ["a"]})", "note: type must be object, but is array"},
      {R"({"space": "4 GB"})", "space: type must be number, but is string"},
      {R"(["not", "an", "object"])", "type must be object, but is array"},
      {"not json", "parse error"},
      {"", "parse error"},
      {R"({"title": "a"} trailing)", "parse error"},
      {R"({"title": "a",})", "parse error"},
  };
  for (const Case& c : cases) {
    auto m = loadManifest(c.text);
    // Stops the test here, since error() is read next and needs a failed result.
    ASSERT_FALSE(m.ok()) << c.text;
    EXPECT_THAT(m.error().text(), HasSubstr(c.error)) << c.text;
  }
}

TEST(LoadManifest, RefusesTextNestedTooDeep) {
  // The brackets sit under an ignored key, so the depth limit holds for skipped values too. The
  // text is about 40 KB, far below the size limit, which leaves the nesting as the only reason to
  // refuse it.
  std::string deep = R"({"unknown": )" + std::string(20000, '[') + std::string(20000, ']') + "}";
  auto m = loadManifest(deep);
  ASSERT_FALSE(m.ok());
  EXPECT_THAT(m.error().text(), HasSubstr("deeper"));
}

// Every reader refuses a text past its limit before parsing it, with the size in the reason.
TEST(Limits, ATextPastItsLimitIsRefusedWithItsSize) {
  // Spaces around a JSON value are legal, so only the size can make these texts fail. Five million
  // bytes is past the 4,194,304 allowed for manifests and catalogs.
  const std::string padding(5000000, ' ');
  Result<Manifest> m = loadManifest(padding + "{}");
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().text(), "The manifest is too large (5.0 MB).");
  EXPECT_EQ(m.error().kind(), ErrorKind::tooLarge);
  Result<std::vector<Entry>> c = loadCatalog(padding + "[]");
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().text(), "The catalog is too large (5.0 MB).");
  State st;
  // Set beforehand to show that a refused text leaves the state untouched, although its JSON would
  // set another root.
  st.Root = "/kept";
  Error s = decodeState(std::string(2000000, ' ') + R"({"root": "/else"})", st);
  EXPECT_EQ(s.text(), "The state file is too large (2.0 MB).");
  EXPECT_EQ(st.Root, "/kept");
  // Just inside the limits they are read.
  EXPECT_TRUE(loadManifest(std::string(maxManifestBytes - 2, ' ') + "{}").ok());
  // The two characters of "{}" bring the text to exactly maxStateBytes, and the limit itself is
  // still allowed.
  EXPECT_TRUE(decodeState(std::string(maxStateBytes - 2, ' ') + "{}", st).ok());
}

TEST(Limits, ANoteKeepsItsFirstLines) {
  std::string manyLines;
  // The doubled backslash puts the JSON escape \n into the text, as a raw line break is not
  // allowed inside a JSON string.
  for (int i = 0; i < 100000; i++) manyLines += "line " + std::to_string(i) + "\\n";
  // Together the notes make about 4.19 million bytes, only some 2,000 below maxManifestBytes.
  // Making any of them much longer would get the manifest refused before a note is cut.
  const std::string oneLine(3000000, 'x');
  const std::string wide(3000, 'x');
  std::string accented;
  for (int i = 0; i < 1500; i++) accented += "\u00e9";  // two bytes each in UTF-8
  Result<Manifest> m = loadManifest(R"({"note": {"linux": ")" + manyLines + R"(", "windows": ")" + oneLine +
                                    R"(", "default": ")" + accented + R"("}})");
  ASSERT_TRUE(m.ok()) << m.error().text();
  std::string first12;
  // The newline goes between lines only, because the cut note loses the one after its twelfth
  // line.
  for (int i = 0; i < 12; i++) first12 += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
  EXPECT_EQ(m->Note["linux"], first12);
  // With no newline to stop at, the byte limit decides.
  EXPECT_EQ(m->Note["windows"], std::string(2000, 'x'));
  // Byte 2000 starts a character here, so the cut needs no step back and keeps 1000 whole
  // characters; the checks below look at the first and the last.
  EXPECT_EQ(m->Note["default"].size(), 2000u);
  EXPECT_EQ(m->Note["default"].substr(0, 2), "\u00e9");
  EXPECT_EQ(m->Note["default"].substr(1998), "\u00e9");
}

TEST(LoadCatalog, ReadsEntriesByTheSameRules) {
  auto games = loadCatalog(R"([{"repo": "q/a", "TITLE": "A", "platform": "PC", "extra": 1},
                                {"Repo": "q/b", "title": "B", "Platform": "N64"}])");
  ASSERT_TRUE(games.ok()) << games.error().text();
  ASSERT_EQ(games->size(), 2u);
  EXPECT_EQ((*games)[0].Repo, "q/a");
  EXPECT_EQ((*games)[0].Title, "A");
  EXPECT_EQ((*games)[1].Platform, "N64");

  // The first entry is good, yet the load fails as a whole, and the message does not say which
  // entry was wrong.
  auto bad = loadCatalog(R"([{"repo": "q/a"}, {"title": 3}])");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "title: type must be string, but is number");
  // A single entry that is not wrapped in an array is no catalog.
  EXPECT_FALSE(loadCatalog(R"({"repo": "q/a"})").ok());
}

TEST(Manifest, Name) {
  // Trailing slashes are dropped before the last element is taken, so a repo of slashes alone ends
  // up like an empty one.
  struct Case {
    const char* repo;
    const char* name;
  } cases[] = {
      {"quillon/zorbo-kiln", "zorbo-kiln"},
      {"quillon/zorbo-kiln/", "zorbo-kiln"},
      {"quillon/zorbo-kiln//", "zorbo-kiln"},
      {"zorbo-kiln", "zorbo-kiln"},
      {"", "."},
      {"/", "."},
  };
  for (const Case& c : cases) {
    Manifest m;
    m.Repo = c.repo;
    EXPECT_EQ(m.name(), c.name) << c.repo;
  }
}

TEST(Manifest, PickedFollowsTheManifestsOrder) {
  Manifest m;
  m.Choices = {{"a", "A", ""}, {"b", "B", ""}, {"c", "C", ""}};
  // The ids come in another order than the choices, and "x" belongs to no choice.
  EXPECT_THAT(m.picked({"b", "x", "a"}), ElementsAre("a", "b"));
  EXPECT_THAT(m.picked({"c", "c", "c"}), ElementsAre("c"));
  EXPECT_THAT(m.picked({}), IsEmpty());
}

// Whether a system can build the game, and the sentence that says where it can when it cannot.
TEST(Manifest, NoSetupOnASystemNamesTheSystemsThatHaveOne) {
  using Setup = std::map<std::string, std::vector<std::string>>;
  // Only whether a command is empty matters to noSetupOn; the words in it are never looked at.
  const std::vector<std::string> cmd = {"cmd", "/c", "Setup.cmd"}, sh = {"sh", "setup.sh"};
  struct Case {
    Setup setup;
    const char* os;
    std::string want;
  } cases[] = {
      {{{"windows", cmd}}, "linux", "This game builds on Windows only."},
      {{{"windows", cmd}}, "windows", ""},
      {{{"windows", cmd}, {"darwin", sh}}, "linux", "This game builds on macOS and Windows only."},
      {{{"windows", cmd}, {"darwin", sh}, {"linux", sh}}, "freebsd",
       "This game builds on macOS and Linux and Windows only."},
      {{{"linux", sh}}, "windows", "This game builds on Linux only."},
      {{{"default", sh}}, "windows", ""},
      {{{"default", sh}, {"windows", cmd}}, "linux", ""},
      {{{"linux", {}}, {"windows", cmd}}, "linux", "This game builds on Windows only."},  // empty: none here
      {{{"linux", {}}, {"default", sh}}, "linux", ""},  // nowhere named: the run says why
      {{{"haiku", sh}}, "linux", "This game builds on haiku only."},
      {{}, "linux", ""},  // no setup at all
  };
  for (const Case& c : cases) {
    Manifest m;
    m.Setup = c.setup;
    std::string setup;
    // Lists the systems of the row for the failure message, marking those whose setup is empty.
    for (const auto& [os, args] : c.setup) setup += os + (args.empty() ? "(empty) " : " ");
    EXPECT_EQ(m.noSetupOn(c.os), c.want) << setup << "on " << c.os;
  }
  Manifest here;
  // Keyed by osKey rather than a fixed name, so the check holds on Windows and elsewhere alike.
  here.Setup = {{osKey, sh}};
  EXPECT_EQ(here.noSetupHere(), "");
}

TEST(PerOS, PresentKeyWinsEvenWhenEmpty) {
  using Setup = std::map<std::string, std::vector<std::string>>;
  std::vector<std::string> deflt = {"sh", "setup.sh"};
  EXPECT_EQ(perOS(Setup{{"default", deflt}}), deflt);
  // The empty list under the running system's key is returned as it is; "default" is not
  // consulted.
  EXPECT_THAT(perOS(Setup{{osKey, {}}, {"default", deflt}}), IsEmpty());
  // Neither the running system nor "default" is present, so the result is a fresh empty value.
  EXPECT_THAT(perOS(Setup{{"other", deflt}}), IsEmpty());
  // The same lookup serves plain strings, the value type of Note.
  EXPECT_EQ(perOS(std::map<std::string, std::string>{{osKey, "mine"}, {"default", "d"}}), "mine");
}

}  // namespace
}  // namespace kiln::manifest
