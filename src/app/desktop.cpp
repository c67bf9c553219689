// Starting a built game, making shortcuts to its launchers and opening folders, files and pages with the
// desktop's default handler. Everything here runs on the frame thread; started programs are reaped by a
// background task and outlive the window.
#include <fcntl.h>
#include <unistd.h>
#include <utf8proc.h>

#include <cerrno>
#include <set>

#include "app/app.h"
#include "app/desktop.h"
#include "app/program_info.h"
#include "app/windows_shell.h"
#include "sys/files.h"
#include "sys/lookup.h"
#include "sys/path.h"
#include "sys/paths.h"
#include "sys/shell.h"
#include "sys/strings.h"
#include "sys/task.h"
#include "term/term.h"

namespace kiln::app {
namespace {

// The folder part of a path ("/" for a file in the root folder, "" for a bare name).
std::string folderOf(const std::string& path) {
  return sys::lastSeparator(path) == std::string_view::npos ? "" : sys::folderPart(path);
}

// The last path element without its extension.
std::string launcherName(const std::string& path) {
  std::string_view file = sys::lastElement(path);
  file.remove_suffix(sys::extension(file).size());
  return std::string(file);
}

// A desktop entry string value: the format's escapes, so that no raw line break reaches the file and a
// leading space survives.
std::string stringValue(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); i++) {
    switch (char c = v[i]) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The Exec value that runs exactly this path: one double-quoted argument with ", `, $ and \ escaped by a
// backslash, then escaped as a string value, with "%" doubled so that no field code is read into it.
std::string execValue(const std::string& path) {
  std::string arg = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
    arg += c;
  }
  arg += '"';
  return replaceAll(stringValue(arg), "%", "%%");
}

std::string entryText(const std::string& launcher) {
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + stringValue(launcherName(launcher)) + "\n";
  text += "Exec=" + execValue(launcher) + "\n";
  text += "Path=" + stringValue(folderOf(launcher)) + "\n";
  text += "Terminal=false\n";
  return text;
}

// Creates or truncates path with text. A file made here gets mode 0777 (before the umask); an existing
// one keeps its mode.
Error writeEntry(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0777);
  if (fd < 0) return Error::fromErrno("open " + path, errno);
  for (size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return Error::fromErrno("write " + path, err);
    }
    done += size_t(n);
  }
  if (::close(fd) != 0) return Error::fromErrno("close " + path, errno);
  return {};
}

// Where the entries go: the applications menu, and the desktop folder when the system names one that
// exists; otherwise `missing` says why none is used.
struct EntryFolders {
  std::string apps, desk, missing;
};
EntryFolders entryFolders() {
  EntryFolders to{sys::home() + "/.local/share/applications", "", ""};
  auto desk = term::Command{"xdg-user-dir", {"DESKTOP"}, {}, {}}.run();
  std::string dir = desk.ok() && desk->exitCode == 0 ? std::string(trimSpace(desk->output)) : "";
  if (dir.empty()) {
    to.missing = "the system names no desktop folder";
  } else if (!sys::isDir(dir)) {
    to.missing = "the desktop folder " + dir + " does not exist";
  } else {
    to.desk = dir;
  }
  return to;
}

// xdg-open's exit status in words (its manual's list).
std::string xdgOpenFailure(uint32_t code) {
  switch (code) {
    case 1:
      return "xdg-open did not understand the request";
    case 2:
      return "it does not exist";
    case 3:
      return "no program to open it with was found";
    case 4:
      return "the program that opens it failed";
    default:
      return strf("xdg-open ended with exit status %u", unsigned(code));
  }
}

}  // namespace

void App::play(const std::string& path) {
  term::Command c = windows ? windowsPlay(path) : term::Command{"/bin/sh", {path}, {}, folderOf(path)};
  if (Error e = c.startReaped()) say(Tone::failure, "Could not start it: " + e.text());
}

void App::desktop() {
  if constexpr (windows) {
    // Shell links, written here on the frame thread: the window waits for them.
    auto self = sys::programFile();
    say(Tone::note, windowsShortcuts(launchers_, m_.Game.Name, self.ok() ? *self : std::string()));
    return;
  }
  EntryFolders to = entryFolders();
  std::vector<std::string> folders = {to.apps};
  if (!to.desk.empty()) folders.push_back(to.desk);
  std::set<std::string> made;
  for (const std::string& launcher : launchers_) {
    std::string text = entryText(launcher);
    std::string file = m_.name() + "-" + slug(launcherName(launcher)) + ".desktop";
    for (const std::string& folder : folders) {
      (void)sys::makeDirs(folder);  // a folder that cannot be made fails the write below
      if (Error e = writeEntry(folder + "/" + file, text)) {
        say(Tone::failure, "Could not make the shortcuts: " + e.text());
        return;
      }
    }
    made.insert(file);
  }
  std::string what = made.size() == 1 ? "1 shortcut" : strf("%zu shortcuts", made.size());
  if (to.desk.empty()) {
    say(Tone::warning, "Made " + what + " in the applications menu (" + to.apps + "); none is on the desktop: " +
                           to.missing + ".");
  } else {
    say(Tone::done, "Made " + what + " in the applications menu (" + to.apps + ") and on the desktop (" + to.desk +
                        ").");
  }
}

void App::open(const std::string& target, const std::string& what) {
  auto failed = [this, what](const Error& err) {
    queue([this, text = "Could not open " + what + ": " + err.text() + "."] { say(Tone::failure, text); });
  };
  if constexpr (windows) {
    // The shell may take a while to find the program: a task waits for it.
    sys::spawn([target, failed] {
      if (Error err = sys::shellOpen(target)) failed(err);
    });
    return;
  }
  // xdg-open's status comes from the task that reaps it.
  Error err = term::Command{"xdg-open", {target}, {}, {}}.startReaped([failed](uint32_t code) {
    if (code != 0) failed(Error::msg(xdgOpenFailure(code)));
  });
  if (err) say(Tone::failure, "Could not open " + what + ": " + err.text() + ".");
}

std::string slug(std::string_view text) {
  std::string out;
  bool dash = false;  // a run of other characters is waiting to become one "-"
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = utf8proc_ssize_t(text.size());
  while (left > 0) {
    utf8proc_int32_t c = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
    if (n <= 0) n = 1;  // a byte that is not UTF-8 counts as one other character
    p += n;
    left -= n;
    if (c >= 0) c = utf8proc_tolower(c);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (dash && !out.empty()) out += '-';
      dash = false;
      out += char(c);
    } else {
      dash = true;
    }
  }
  return out;
}

}  // namespace kiln::app
