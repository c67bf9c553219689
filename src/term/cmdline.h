// The Windows command line of an argument vector. Platform-neutral text work, so that the rules can be
// checked anywhere.
//
// Most programs split their command line as CommandLineToArgvW and the C runtime do. cmd does not: it
// reads & | < > ^ ( ) and % itself, even inside double quotes for %, and a batch file's parameters (%1,
// %~1) keep every backslash. A command run by cmd gets a line in which each of those is escaped, so that
// whatever a folder's name holds reaches the program or batch file as it is.
#pragma once

#include <string>
#include <vector>

#include "sys/error.h"

namespace kiln::term {

// The command line for argv (argv[0] is the program path; an empty vector gives "").
//
// argv[0] is wrapped in double quotes when it is empty, begins with a double quote or holds a space, tab
// or other character below 33, with every double quote inside it dropped then; otherwise written
// unchanged.
//
// When argv[0] names cmd ("cmd" or "cmd.exe" in any letter case, with or without a folder), its leading
// switches are written as they are up to /c or /k, and everything after that switch is one command for
// cmd, wrapped in one more pair of double quotes that cmd takes off: its first element is the program
// cmd runs; the later ones are written for that program as argumentForCmd does. Every other program's
// arguments are quoted as quoteArgument does. The parts are joined with single spaces.
//
// Fails, naming the argument, when an argument for cmd holds what no escape can pass (see argumentForCmd).
Result<std::string> windowsCommandLine(const std::vector<std::string>& argv);

// One argument for a program that splits its line as CommandLineToArgvW does: "" when empty; wrapped in
// double quotes when it holds a space or tab; a backslash before each double quote inside it, and each
// run of backslashes doubled where a double quote (inner or closing) follows it. Unchanged when it needs
// none of that.
std::string quoteArgument(const std::string& arg);

// One argument on a line that cmd reads, for the program it runs. For a batch file or one of cmd's own
// commands (any program not ending in .exe or .com), the argument arrives as %~1 gives it: it is wrapped
// in double quotes when it is empty or holds anything but letters, digits, #$*+-./:?@\_ and characters
// beyond ASCII (which makes %1 one parameter even with spaces, commas, semicolons or equals signs), with
// its backslashes as they are; a double quote cannot be passed so. For a program (.exe, .com) it is
// quoted as quoteArgument does. Then every character that cmd reads itself, ^ & | < > ( ) ! and the
// double quotes, gets a caret, so that cmd never enters a quoted part and passes each of them on; and each
// % becomes "%%cd:~,%", a % followed by an empty piece of the current folder's variable, so that no
// %NAME% is ever expanded. Fails for a line break or NUL (cmd ends the command there) and, for a batch
// file, a double quote.
Result<std::string> argumentForCmd(const std::string& arg, bool forProgram);

// Whether cmd runs the file at path as a batch file: its name ends in .bat or .cmd, in any letter case.
bool isBatchFile(const std::string& path);

}  // namespace kiln::term
