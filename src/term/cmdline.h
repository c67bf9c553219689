// The Windows command line of an argument vector, by the convention that CommandLineToArgvW and the C
// runtime's argument parser undo. Platform-neutral text work, so that the rules can be checked anywhere.
#pragma once

#include <string>
#include <vector>

namespace kiln::term {

// argv[0] is the program path: wrapped in double quotes when it is empty, begins with a double quote or
// holds a space, tab or other character below 33, with every double quote inside it dropped then;
// otherwise written unchanged. Every further argument is quoted as quoteArgument does. The parts are
// joined with single spaces. An empty vector gives "".
std::string windowsCommandLine(const std::vector<std::string>& argv);

// One argument: "" when empty; wrapped in double quotes when it holds a space or tab; a backslash before
// each double quote inside it, and each run of backslashes doubled where a double quote (inner or
// closing) follows it. Unchanged when it needs none of that.
std::string quoteArgument(const std::string& arg);

}  // namespace kiln::term
