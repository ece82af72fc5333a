// Platform options: arguments that begin with "--", taken out of the
// command line before the program sees it.
#pragma once

namespace options {

constexpr int kContinue = -1;

// Removes every "--" argument from argv (argc shrinks). Returns kContinue to
// run the program, or the exit status to end with at once (after printing
// help, the version, or an error on standard error).
int take(int& argc, char** argv);

// The usage text that "/?", "-h" and "--help" print.
const char* usage();

}  // namespace options
