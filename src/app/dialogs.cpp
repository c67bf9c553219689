// The system folder dialog and the two start-screen actions built on it.
//
// The dialog runs on a background task (the portal's request, or a separate program), so the window keeps
// drawing while it is open. Its answer reaches the frame thread through `later`; a cancelled or failed
// dialog reports nothing, and only a desktop where no dialog at all could be opened gets a message.
#include <optional>
#include <vector>

#include "app/app.h"
#include "app/program_info.h"
#include "app/windows_shell.h"
#include "sys/path.h"
#include "sys/paths.h"
#include "sys/portal.h"
#include "sys/strings.h"
#include "sys/task.h"
#include "term/term.h"

namespace kiln::app {
namespace {

// The dialog programs for this desktop, in the order they are tried: powershell's folder browser on
// Windows; elsewhere zenity, then kdialog, those of them that are installed. The title is always one
// argument of its own (or the environment value PICK_TITLE), never part of a shell text.
std::vector<term::Command> dialogCommands(const std::string& title) {
  if constexpr (windows) return {windowsFolderDialog(title)};
  std::vector<term::Command> found;
  if (auto zenity = term::lookPath("zenity"); zenity.ok())
    found.push_back({*zenity, {"--file-selection", "--directory", "--title=" + title}, {}, {}});
  if (auto kdialog = term::lookPath("kdialog"); kdialog.ok())
    found.push_back({*kdialog, {"--getexistingdirectory", sys::home(), "--title", title}, {}, {}});
  for (term::Command& c : found) c.env = {"PICK_TITLE=" + title};
  return found;
}

// Asks for a folder on the calling background task: off Windows the desktop's portal first, then each
// dialog program until one starts. Gives the dialog's answer, nullopt when it was cancelled or failed,
// and an error when no dialog could be opened at all.
Result<std::optional<std::string>> askFolder(const std::string& title) {
  if constexpr (!windows) {
    auto portal = sys::portalFolder(title);
    if (portal.ok()) return *portal;
  }
  for (const term::Command& c : dialogCommands(title)) {
    auto done = c.run();
    if (!done.ok()) continue;  // it could not start: the next one
    if (done->exitCode != 0) return std::optional<std::string>();
    return std::optional<std::string>(std::move(done->output));
  }
  return Error::msg("no folder dialog");
}

}  // namespace

void App::pickFolder(const std::string& title, std::function<void(std::string)> continuation) {
  sys::spawn([this, title, continuation = std::move(continuation)] {
    auto asked = askFolder(title);
    if (!asked.ok()) {
      // Windows always has powershell; elsewhere the user learns what to install.
      if constexpr (!windows) queue([this] { msg = "No folder dialog could be opened: install zenity or kdialog."; });
      return;
    }
    if (!*asked) return;
    std::string path = sys::chosenFolder(**asked);
    if (path.empty()) return;
    queue([continuation, path] { continuation(path); });
  });
}

void App::chooseGame() {
  pickFolder("The folder " + m.Game.Name + " is installed in", [this](std::string path) {
    if (!m.isGame(path)) {
      msg = "That folder has no " + m.filesText() + ". Pick the one the game is installed in.";
      return;
    }
    st.Game = std::move(path);
    knowGame(st.Game, true);
    found = "Chosen by you";
    msg.clear();
  });
}

void App::chooseRoot() {
  pickFolder("Where to build it", [this](std::string path) {
    st.Root = std::move(path);
    findLaunchers();
  });
}

}  // namespace kiln::app
