// An emulated TALVORN driver behind interrupt 14h whose state lives in a
// text file, so that another program can watch and change it. The file is
// read afresh at every interrupt call; function 1Fh write and function 22h
// write their change back into it, in place. Each call holds an advisory
// lock (flock) on the file, shared for reading and exclusive for a write,
// so another program that takes the lock too never loses a change. The
// file must be a regular file of at most 1 MiB with lines of at most 256
// characters; one without any write permission is never written.
//
// State file: lines "key = value"; empty lines and lines beginning with ";"
// or "#" are comments. Keys:
//   id = TEXT          the identification text (up to 80 characters)
//   answers = N        function 1Bh answers for ports 0 to N-1 (0 to 8);
//                      0 means no driver at all
//   portN = closed|open [lines=0xHHHH] [inbuf=N] [infree=N] [outbuf=N]
//                       [outfree=N] [baud=N]      N is 0 to 7
//   setN = w0 w1 ... w8   written by function 22h, one line per call
#pragma once
#include <cstddef>

#include "platform/int14.h"

namespace fossil::emulated {

// Takes PATH as the state file and checks it whole. False, with one line
// naming the file, the line and what is wrong in err, when it is not usable.
bool select(const char* path, char* err, std::size_t errlen);

// The driver's entry for interrupt 14h. A state file that has gone bad
// since select makes the driver answer nothing (registers unchanged).
void int14(Regs& r);

// Why the last call failed, as one line naming the file (and the line and
// fault when its text is wrong); "" when it went well.
const char* last_error();

}  // namespace fossil::emulated
