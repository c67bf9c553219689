/*
 * Checks the accessibility tree against painted frames, so that roles, names, states and keys are
 * compared with the targets drawFrame registers. The tests before the last fill a View by hand and
 * give it to one Painted, which paints it and passes the targets and disabled buttons to
 * accessTree; nodes are then looked up by name or by key. The last test drives a whole App through
 * a fake window, where an event acts in the Update that follows the paint which registered its
 * target. Lookups return pointers into a tree, so a tree must not be replaced while such a pointer
 * is still in use.
 */
#include "app/access_tree.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/app_testing.h"
#include "app/screens.h"
#include "support/files.h"
#include "ui/test_surface.h"

namespace kiln::app {
namespace {

using Role = AccessNode::Role;

// The tree of page v as drawFrame paints it, with the actions a press asks for.
struct Painted {
  std::shared_ptr<ui::Fonts> fonts = testing::loadFonts();
  std::vector<Action> asked;
  // The lambda keeps this object's address: a copied or moved Painted would still record into the
  // one it came from.
  Press press = [this](const Action& a) { asked.push_back(a); };
  std::vector<ui::Hit> inert;
  PickLayer layer;

  AccessTree tree(const View& v, std::vector<ui::Hit>* hitsOut = nullptr) {
    ui::testing::Surface s(v.k, fonts.get());
    s.f.accent = v.accent;
    // One Painted paints many frames; clearing here keeps the disabled buttons of an earlier page
    // out of this tree.
    inert.clear();
    s.f.inert = &inert;
    drawFrame(s.f, v, 0, layer, press);
    // The surface ends with this call, so a caller that needs the targets gets a copy of them.
    if (hitsOut) *hitsOut = s.hits;
    return accessTree(v, s.hits, inert);
  }
};

struct Expect {
  Role role;
  std::string name;
};

// The controls (buttons, check boxes, links, list items) of t in reading order.
std::vector<std::pair<Role, std::string>> controls(const AccessTree& t) {
  std::vector<std::pair<Role, std::string>> out;
  for (const AccessNode& n : t.nodes)
    if (n.role != Role::label && n.role != Role::progressBar && n.role != Role::text) out.push_back({n.role, n.name});
  return out;
}

const AccessNode* named(const AccessTree& t, const std::string& name) {
  for (const AccessNode& n : t.nodes)
    if (n.name == name) return &n;
  return nullptr;
}

View startView() {
  View v;
  v.title = "Zorbo Rodi";
  v.page = Page::start;
  v.gameReady = true;
  v.found = "Found in your Steam library";
  v.gameDir = "/games/zorbo";
  v.repoDir = "/builds/zorbo-kiln";
  return v;
}

TEST(AccessTree, EveryPageListsItsControlsInReadingOrderWithRoleAndName) {
  Painted p;
  View start = startView();

  View notFound = startView();
  notFound.gameReady = false;
  notFound.gameName = "Zorbo Rodi";
  notFound.filesText = "VAVAZAVA.EXE";

  View choose;
  choose.page = Page::choose;
  choose.choices = {{"a", "Windows build", "", true}, {"b", "Linux build", "slower", false}};
  // The view carries the number picked apart from the ticks, so it is set to agree with the one
  // ticked card; the main button is then expected as "Build 1".
  choose.picked = 1;

  View work;
  work.page = Page::work;
  work.step = 3;
  work.steps = 5;
  work.stepText = "Compiling";

  View done;
  done.page = Page::done;
  // The Play button is expected to name the game alone, without the folder, the "(kiln)" or the
  // extension.
  done.launchers = {"/b/Zorbo Rodi (kiln).sh"};

  View fail;
  fail.page = Page::fail;
  fail.reason = "Setup stopped: no compiler.";
  fail.hasLog = true;

  View pick;
  pick.page = Page::pick;
  pick.allGames = true;
  pick.filters = {"", "n64"};
  pick.games = {{"Harbor Siege", "n64", true}, {"Zorbo Rodi", "pc", false}};

  struct Case {
    const char* what;
    View v;
    std::vector<std::pair<Role, std::string>> want;
  } cases[] = {
      {"start", start,
       {{Role::button, "Choose folder\u2026"}, {Role::button, "Change\u2026"}, {Role::button, "Build my kiln"}}},
      {"start, game not found: the main button is listed, disabled", notFound,
       {{Role::button, "Choose folder\u2026"}, {Role::button, "Change\u2026"}, {Role::button, "Build my kiln"}}},
      {"choose: the cards are check boxes named with their note", choose,
       {{Role::checkBox, "Windows build"},
        {Role::checkBox, "Linux build, slower"},
        {Role::button, "Back"},
        {Role::button, "Select all"},
        {Role::button, "Build 1"}}},
      {"work", work, {{Role::button, "Show details"}, {Role::button, "Cancel"}}},
      {"done", done,
       {{Role::button, "Play Zorbo Rodi"},
        {Role::button, "Add shortcuts to the desktop"},
        {Role::button, "Open the build folder"},
        {Role::button, "Rebuild"}}},
      {"fail", fail,
       {{Role::button, "Back"}, {Role::button, "Open the log"}, {Role::button, "Copy details"}, {Role::button, "Try again"}}},
      {"pick: filters are buttons, games list items", pick,
       {{Role::button, "All games"},
        {Role::button, "n64"},
        {Role::listItem, "Harbor Siege, built"},
        {Role::listItem, "Zorbo Rodi"}}},
  };
  for (const Case& c : cases) {
    AccessTree t = p.tree(c.v);
    EXPECT_EQ(controls(t), c.want) << c.what;
    // accessTree appends the message line after sorting, and no case sets a message, so the last
    // node has an empty name.
    EXPECT_EQ(t.nodes.back().name, "") << c.what << ": the message line comes last";
  }
}

TEST(AccessTree, StatesFollowTheFrame) {
  Painted p;
  View v = startView();
  v.gameReady = false;
  AccessTree t = p.tree(v);
  const AccessNode* build = named(t, "Build my kiln");
  ASSERT_TRUE(build);
  EXPECT_TRUE(build->disabled);
  EXPECT_FALSE(build->focusable);
  EXPECT_FALSE(named(t, "Change\u2026")->disabled);

  // The focus is the ring's target; a ticked card is checked, an unticked one not.
  View choose;
  choose.page = Page::choose;
  choose.choices = {{"a", "Windows build", "", true}, {"b", "Linux build", "", false}};
  std::vector<ui::Hit> hits;
  // Painted once only to learn the rectangles, so that the ring can be put on one the page really
  // registers.
  p.tree(choose, &hits);
  ASSERT_GE(hits.size(), 2u);
  // Targets come in painting order, so index 1 is the second card. With ringId left empty,
  // control() finds the focused target by its rectangle.
  choose.ring = hits[1].r;
  t = p.tree(choose);
  EXPECT_TRUE(named(t, "Windows build")->checked);
  EXPECT_FALSE(named(t, "Windows build")->focused);
  EXPECT_FALSE(named(t, "Linux build")->checked);
  EXPECT_TRUE(named(t, "Linux build")->focused);
  int focused = 0;
  for (const AccessNode& n : t.nodes) focused += n.focused;
  // Counted over the whole tree, so a second node that wrongly claimed the focus would show.
  EXPECT_EQ(focused, 1);
}

TEST(AccessTree, ShortenedLabelsKeepTheirWholeNameAndBounds) {
  Painted p;
  View v;
  v.page = Page::pick;
  v.allGames = true;
  std::string longTitle = "The Extraordinarily Long Adventures of a Game Whose Title Never Ends";
  v.filters = {""};
  v.games = {{longTitle, "pc", false}};
  v.newTag = "v9.9.9-a-tag-far-too-long-to-be-shown-whole-in-the-header-of-the-window";
  std::vector<ui::Hit> hits;
  AccessTree t = p.tree(v, &hits);
  const AccessNode* game = named(t, longTitle);
  ASSERT_TRUE(game) << "the game keeps its whole title";
  // The bounds are the row's whole rectangle, 268 by 32 logical pixels, whatever the length of the
  // title.
  EXPECT_EQ(game->bounds, (ui::Rect{36, 158, 304, 190}));
  const AccessNode* notice = named(t, v.newTag + " is out: download");
  ASSERT_TRUE(notice) << "the update notice keeps its whole tag";
  EXPECT_EQ(notice->role, Role::link);
}

TEST(AccessTree, WorkPageHasLiveStepProgressValueAndConsoleText) {
  Painted p;
  View v;
  v.page = Page::work;
  v.step = 3;
  v.steps = 5;
  v.stepText = "Compiling";
  v.fraction = 0.4;
  v.details = true;
  v.console = {"first line", "second line"};
  AccessTree t = p.tree(v);
  const AccessNode* step = named(t, "Step 3 of 5:  Compiling");
  ASSERT_TRUE(step);
  EXPECT_TRUE(step->live);
  // The progress bar and the console are keyed by role alone, so they are found without knowing
  // their names.
  const AccessNode* bar = findNode(t, "progress bar");
  ASSERT_TRUE(bar);
  EXPECT_DOUBLE_EQ(bar->value, 40);
  const AccessNode* console = findNode(t, "text");
  ASSERT_TRUE(console);
  EXPECT_EQ(console->text, "first line\nsecond line");

  // The step line keeps its key when it changes, so that a change is announced as one of its name.
  View later = v;
  later.step = 4;
  later.stepText = "Linking";
  later.fraction = 0.6;
  AccessTree t2 = p.tree(later);
  // A live label's key is made from its role and top edge, here "label:live@162", not from its
  // text; that is why the key taken from the first tree also finds the node in the second.
  ASSERT_TRUE(findNode(t2, step->key));
  EXPECT_EQ(findNode(t2, step->key)->name, "Step 4 of 5:  Linking");
  EXPECT_DOUBLE_EQ(findNode(t2, "progress bar")->value, 60);

  struct {
    // The fraction is clamped to 0..1 before it becomes a percentage: 0.255 gives 25.5, while 1.5
    // gives 100 and -0.1 gives 0.
    double fraction, percent;
  } values[] = {{0, 0}, {0.255, 25.5}, {1, 100}, {1.5, 100}, {-0.1, 0}};
  for (auto c : values) {
    View w;
    w.fraction = c.fraction;
    EXPECT_DOUBLE_EQ(progressPercent(w), c.percent) << c.fraction;
  }

  // A download in the step's place is a label of its own that is not announced.
  View downloading = v;
  // Both labels have the same rectangle. The download brings its own key, which the numbering
  // skips, so the step line keeps the key it had without a download.
  downloading.download = "Downloading quarry: 3.1 MB of 9 MB, 1.2 MB/s";
  AccessTree t3 = p.tree(downloading);
  ASSERT_TRUE(findNode(t3, "download"));
  EXPECT_FALSE(findNode(t3, "download")->live);
  EXPECT_EQ(findNode(t3, step->key)->name, "Step 3 of 5:  Compiling");
}

TEST(AccessTree, MessageAndFailReasonAreLiveLabels) {
  Painted p;
  View v;
  v.page = Page::fail;
  v.reason = "Setup stopped: no compiler.";
  v.tail = {"error: cc not found"};
  v.msg = "Could not open the log: gone.";
  AccessTree t = p.tree(v);
  ASSERT_TRUE(named(t, v.reason));
  EXPECT_TRUE(named(t, v.reason)->live);
  ASSERT_TRUE(named(t, v.msg));
  EXPECT_TRUE(named(t, v.msg)->live);
  EXPECT_EQ(findNode(t, "text")->text, "error: cc not found");
}

// Activating a node presses its target through the same path as a click; focusing it moves the ring.
TEST(AccessTree, ActivatingANodePressesItsTargetAndFocusingMovesTheRing) {
  // Declared before the record so that they outlast it: the record's destructor waits for its
  // looks at the game folder, then the variables are restored, then the folder goes.
  kiln::testing::TempDir tmp;
  kiln::testing::ScopedEnv home{kiln::testing::kHomeVariable, tmp.path().c_str()};
  kiln::testing::ScopedEnv config{kiln::testing::kConfigVariable, (tmp / "config").c_str()};
  App a{testing::loadFonts()};
  testing::FakeWindow screen;
  a.attach(&screen);
  testing::scene(a).manifest.Title = "Harbor Siege";
  testing::scene(a).manifest.Choices = {{"a", "Windows build", ""}, {"b", "Linux build", ""}};
  testing::scene(a).state.Root = tmp / "root";
  testing::scene(a).page = Page::choose;
  testing::scene(a).state.Picked = std::vector<std::string>{};

  // One turn of the window loop. Update acts on the targets of the previous paint, so an event
  // pushed before a tick must aim at the tree the last tick returned. The tree is read after the
  // paint because it is built from the targets that paint registered.
  auto tick = [&] {
    a.Update();
    View v = a.view();
    ui::testing::Surface s(1, a.fonts());
    a.paint(s.surface, v, 0, s.height());
    return a.accessTree(v);
  };
  AccessTree t = tick();
  const AccessNode* card = named(t, "Linux build");
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->checked);

  const ui::Rect cardBounds = card->bounds;  // the next tick replaces the tree that card points into
  // Focusing only moves the ring and calls no action, so the card must stay unticked until it is
  // activated.
  screen.in.events.push_back(Event::focusOn(cardBounds));
  t = tick();
  EXPECT_TRUE(named(t, "Linux build")->focused);
  EXPECT_EQ(a.view().ring, cardBounds) << "the focus ring shows on the node focused";

  // Activation runs the target's own handler, which reaches toggle() and adds "b" to the empty
  // list; one choice picked makes the main button "Build 1".
  screen.in.events.push_back(Event::activateOn(named(t, "Linux build")->bounds));
  t = tick();
  EXPECT_TRUE(named(t, "Linux build")->checked) << "activating the card ticked it";
  EXPECT_EQ(named(t, "Build 1")->disabled, false);

  // Enter now presses the node focused, as after Tab.
  screen.key(Key::enter);
  t = tick();
  EXPECT_FALSE(named(t, "Linux build")->checked);

  // A rectangle no target of the frame has does nothing.
  screen.in.events.push_back(Event::activateOn({1, 2, 3, 4}));
  AccessTree same = tick();
  // Whole trees are compared, so a changed tick, focus, name or key would all be noticed.
  EXPECT_EQ(same, t);
  // The window is declared after the record and so is destroyed first; detaching it keeps the
  // record from holding a dangling pointer.
  a.attach(nullptr);
}

}  // namespace
}  // namespace kiln::app
