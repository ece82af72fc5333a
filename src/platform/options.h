// Platform options: arguments that begin with "--", taken out of the
// command line before the program sees it.
#pragma once

namespace options {

constexpr int kContinue = -1;
// The command line asks for one of the modes that run without a screen
// (--check, --get, --set): argv[1] is that option, the words after it
// follow unchanged.
constexpr int kScript = -2;

// Removes every "--" argument from argv (argc shrinks). Returns kContinue to
// run the program, kScript (see there), or the exit status to end with at
// once (after printing help, the version, or an error on standard error).
int take(int& argc, char** argv);

// The usage text that "/?", "-h" and "--help" print.
const char* usage();

}  // namespace options
