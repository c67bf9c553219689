// Path texts: lexical cleaning, joining, parents and containment, without asking the file system.
//
// Two sets of rules, both compiled everywhere so that either can be checked on any system:
//  - slash rules: "/" separates, a leading "/" is the root;
//  - Windows rules: either slash separates, the result uses "\", and a volume ("C:" or "\\host\share")
//    stays in front.
// Every function takes the rules as its last argument; the default is the running system's.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kiln::sys {

enum class PathRules { slash, windows };

#ifdef _WIN32
inline constexpr PathRules kNativePathRules = PathRules::windows;
#else
inline constexpr PathRules kNativePathRules = PathRules::slash;
#endif

// The separator that results use: "/" or "\".
char pathSeparator(PathRules rules = kNativePathRules);

// Whether c separates path elements under these rules.
bool isPathSeparator(char c, PathRules rules = kNativePathRules);

// The shortest lexically equal path: repeated separators made one, "." elements dropped, each ".."
// removed with the element before it (and dropped at a root), no trailing separator except a root's.
// An empty result is "."; under the Windows rules a bare drive "C:" gives "C:.".
std::string cleanPath(std::string_view path, PathRules rules = kNativePathRules);

// The non-empty parts joined with the separator and cleaned; "" when every part is empty. Under the
// Windows rules a first part that is a bare drive ("C:") is joined without a separator, as the system
// reads it ("C:x" is relative to the drive's current folder).
std::string joinPath(std::initializer_list<std::string_view> parts, PathRules rules = kNativePathRules);

// The folder that holds the cleaned path: "." for a single relative element, the root for an element
// at the root ("/", "C:\", "\\host\share").
std::string parentPath(std::string_view path, PathRules rules = kNativePathRules);

// Whether the path is rooted: "/x"; "C:\x", "\x" or "\\host\share" under the Windows rules.
bool isAbsolutePath(std::string_view path, PathRules rules = kNativePathRules);

// Whether path, cleaned, is root itself or lies inside it (root cleaned the same way). Lexical only: a
// link inside root may still lead out of it. A relative path is taken as relative to root. Under the
// Windows rules a root that is a bare drive ("D:") is that drive's root folder.
bool within(std::string_view root, std::string_view path, PathRules rules = kNativePathRules);

// A folder named by a bare drive ("D:") as that drive's root ("D:\"), under the Windows rules; every
// other path as it is. A build folder "D:" means the drive, not the drive's current folder ("D:x").
std::string driveAsRoot(std::string_view path, PathRules rules = kNativePathRules);

// A folder dialog's answer as a folder path: white space trimmed, then the trailing separators dropped
// (both slashes, under either rules) unless the answer is a single character (a lone "/" stays the root);
// under the Windows rules a drive or a share root keeps its one separator ("D:", "D:\" give "D:\";
// "\\host\share\" stays), since "D:" alone names the drive's current folder. "" for an empty answer.
std::string chosenFolder(std::string_view answer, PathRules rules = kNativePathRules);

// The suffix of the last path element from its last "." on; "" when it has none.
std::string_view extension(std::string_view path, PathRules rules = kNativePathRules);

// The position of the last separator in path, std::string_view::npos when it has none.
size_t lastSeparator(std::string_view path, PathRules rules = kNativePathRules);

// The folder part of path as written, not cleaned: what comes before its last separator, a root keeping
// its separator ("/"; "\" or "C:\" under the Windows rules); "." when path has no separator.
std::string folderPart(std::string_view path, PathRules rules = kNativePathRules);

// The last element of path as written: what follows its last separator, all of path without one.
std::string_view lastElement(std::string_view path, PathRules rules = kNativePathRules);

// Whether one of the separator-delimited elements of path is exactly element (".git" in "a/.git/b").
bool hasPathElement(std::string_view path, std::string_view element, PathRules rules = kNativePathRules);

// From this many UTF-16 units on, an absolute path is given to the Windows file calls in its long form.
// The lowest of their limits is CreateDirectoryW's: MAX_PATH (260, its end included) less the 12 that an
// 8.3 name in the folder needs, so a folder's path must stay under 248.
inline constexpr size_t kLongPathFrom = 248;

// The form of path that the Windows file calls accept past MAX_PATH when it is long (kLongPathFrom
// UTF-16 units or more): "C:\x" becomes "\\?\C:\x" and "\\host\share\x" becomes
// "\\?\UNC\host\share\x", cleaned under the Windows rules, since the system takes such a path as
// written (no "." or ".." elements, no forward slashes). A shorter path, a relative one, one relative to
// a drive ("C:x", "\x") and one in a device form already ("\\?\", "\\.\") stay as they are.
std::string longPathForm(std::string_view path);

// The length of the volume at the start of path under the Windows rules: 2 for a drive letter and
// colon, the whole "\\host\share" of a network path, 0 without one.
size_t windowsVolumeLength(std::string_view path);

}  // namespace kiln::sys
