// TALVORN.INI from the command line, without a screen: --check, --get and
// --set, on the editor's own reader and writer.
#pragma once

namespace talv {

// argv[1] is "--check", "--get" or "--set"; the words after it are that
// mode's (see the usage text). Output goes to standard output, messages to
// standard error. Returns the exit status: 0 done (--check: nothing
// found), 1 --check found something, 2 wrong arguments, a file that cannot
// be read, or a --set refused or failed (the file then unchanged).
int script(int argc, char* argv[]);

}  // namespace talv
