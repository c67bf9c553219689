// The rules an archive entry's name meets before it is written: which names are a git working copy's
// insides, which names a Windows file system cannot hold, and when two names are one file. Pure
// functions of the name, with the system as a flag, so that both systems' rules are tested anywhere.
#pragma once

#include <string>
#include <string_view>

namespace kiln::fetch {

// Whether one path element names a ".git" folder: exactly ".git", or on Windows, which ignores letter
// case and drops trailing dots and spaces, any spelling that opens the same folder (".GIT", ".git.",
// ".Git . ").
bool isGitElement(std::string_view element, bool windows);

// Whether a relative path (elements separated by "/", and on Windows by "\" too) can be a file's path
// on Windows: no element is a device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, the
// superscript COM¹ to COM³ and LPT¹ to LPT³, CONIN$, CONOUT$; in any letter case, with any extension),
// none ends in a dot or a space, and no character is a colon, one of < > " | ? * or a control
// character. Always true when windows is false: other systems hold every such name.
bool windowsCanHold(std::string_view rel, bool windows);

// The error text for an entry whose path windowsCanHold refuses.
std::string cannotHoldText(std::string_view entry);

// The key under which two relative paths name one file: the path itself, or on Windows the path with
// each character below U+10000 replaced by its simple upper-case mapping, as NTFS compares names
// (its table maps UTF-16 units one for one; characters beyond them are compared as they are). Bytes
// that are not UTF-8 stay as they are, but for ASCII letters.
std::string fileKey(std::string_view rel, bool windows);
// fileKey appended to out, which a caller keying many paths reuses.
void appendFileKey(std::string& out, std::string_view rel, bool windows);

// The build log's line for two entries whose paths differ only in letter case: one file on Windows,
// which keeps the later one; the same line on every system.
std::string casePairText(std::string_view earlier, std::string_view later);

}  // namespace kiln::fetch
