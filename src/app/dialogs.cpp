// The system folder dialog and the two start-screen actions built on it.
//
// The dialog runs on a background task (the system's folder picker on Windows, the portal's request, or a
// separate program), so the window keeps drawing while it is open. Its answer reaches the frame thread
// through `later`; a cancelled or failed dialog reports nothing, and only a desktop where no dialog at all
// could be opened gets a message.
#include <cctype>
#include <optional>
#include <vector>

#include "app/app.h"
#include "app/program_info.h"
#include "app/windows_shell.h"
#include "sys/path.h"
#include "sys/paths.h"
#include "sys/portal.h"
#include "sys/shell.h"
#include "sys/strings.h"
#include "sys/task.h"
#include "term/term.h"

namespace kiln::app {
namespace {

// The dialog programs for this desktop, in the order they are tried: powershell's folder browser on
// Windows (when the system's own picker cannot be made); elsewhere zenity, then kdialog, those of them
// that are installed. The title is always one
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

// A dialog program's answer: its output when it ended with 0, nullopt otherwise (cancelled or failed).
std::optional<std::string> answerOf(const term::Command::Finished& done) {
  if (done.exitCode != 0) return std::nullopt;
  return done.output;
}

// Asks for a folder on the calling background task, opened on start: on Windows the system's folder
// picker owned by the window, then powershell's; elsewhere the desktop's portal first, then each dialog
// program until one starts. Gives the dialog's answer, nullopt when it was cancelled or failed, and an
// error with the causes when no dialog could be opened at all.
Result<std::optional<std::string>> askFolder(const std::string& title, const std::string& start, void* owner) {
  std::vector<std::string> causes;
  if constexpr (windows) {
    auto picked = sys::pickFolderDialog(owner, title, start);
    if (picked.ok()) return *picked;
    causes.push_back(picked.error().text());
  } else {
    auto portal = sys::portalFolder(title);
    if (portal.ok()) return *portal;
  }
  for (const term::Command& c : dialogCommands(title)) {
    auto done = c.run();
    if (!done.ok()) {  // it could not start: the next one
      causes.push_back(c.name + ": " + done.error().text());
      continue;
    }
    return answerOf(*done);
  }
  return Error::msg(join(causes, "; "));
}

// What the message line says when no dialog could be opened.
std::string noDialogText(const Error& why) {
  // Elsewhere the user learns what to install.
  if constexpr (!windows) return "No folder dialog could be opened: install zenity or kdialog.";
  std::string cause = why.text();
  if (!cause.empty()) cause[0] = char(std::toupper(static_cast<unsigned char>(cause[0])));
  return "No folder dialog could be opened. " + cause + ".";
}

}  // namespace

void App::pickFolder(const std::string& title, std::function<void(std::string)> continuation,
                     const std::string& start) {
  void* owner = window_ ? window_->native() : nullptr;
  sys::spawn([this, title, start, owner, continuation = std::move(continuation)] {
    auto asked = askFolder(title, start, owner);
    if (!asked.ok()) {
      queue([this, text = noDialogText(asked.error())] { say(Tone::failure, text); });
      return;
    }
    if (!*asked) return;
    std::string path = sys::chosenFolder(**asked);
    if (path.empty()) return;
    queue([continuation, path] { continuation(path); });
  });
}

void App::chooseGame() {
  pickFolder("The folder " + m_.Game.Name + " is installed in", [this](std::string path) {
    if (!m_.isGame(path)) {
      say(Tone::warning, "That folder has no " + m_.filesText() + ". Pick the one the game is installed in.");
      return;
    }
    st_.Game = std::move(path);
    knowGame(st_.Game, true);
    found_ = "Chosen by you";
    msg_.clear();
  }, st_.Game);
}

void App::chooseRoot() {
  pickFolder("Where to build it", [this](std::string path) {
    st_.Root = std::move(path);
    findLaunchers();
  }, st_.Root);
}

}  // namespace kiln::app
