// The system folder dialog and the two start-screen actions built on it.
//
// The dialog is a separate program run on a background task, so the window keeps drawing while it is
// open. Its answer reaches the frame thread through `later`; a cancelled or failed dialog reports nothing.
#include <optional>

#include "app/app.h"
#include "app/process.h"
#include "app/windows_shell.h"
#include "sys/paths.h"
#include "sys/strings.h"
#include "sys/task.h"
#include "term/term.h"

namespace kiln::app {
namespace {

// The folder dialog for this desktop: powershell's folder browser on Windows; elsewhere zenity, else
// kdialog, and nullopt when neither is installed. The title is always one argument of its own (or the
// environment value PICK_TITLE), never part of a shell text.
std::optional<term::Command> dialogCommand(const std::string& title) {
  if constexpr (windows) return windowsFolderDialog(title);
  term::Command c;
  if (auto zenity = term::lookPath("zenity"); zenity.ok()) {
    c.name = *zenity;
    c.args = {"--file-selection", "--directory", "--title=" + title};
  } else if (auto kdialog = term::lookPath("kdialog"); kdialog.ok()) {
    c.name = *kdialog;
    c.args = {"--getexistingdirectory", sys::home(), "--title", title};
  } else {
    return std::nullopt;
  }
  c.env = {"PICK_TITLE=" + title};
  return c;
}

// The dialog's output as a folder path: white space trimmed, then trailing separators dropped unless the
// answer is a single character (a lone "/" stays the root folder).
std::string chosenPath(std::string_view output) {
  std::string path(trimSpace(output));
  if (path.size() >= 2) {
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  }
  return path;
}

}  // namespace

void App::pickFolder(const std::string& title, std::function<void(std::string)> continuation) {
  std::optional<term::Command> cmd = dialogCommand(title);
  if (!cmd) return;
  sys::spawn([this, cmd = std::move(*cmd), continuation = std::move(continuation)] {
    auto done = cmd.run();
    if (!done.ok() || done->exitCode != 0) return;
    std::string path = chosenPath(done->output);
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
