// Fault injection into the file services, for tests: the system's services
// with every call counted, and chosen calls made to fail. Linking
// dosfile_faults.cpp puts them in the system's place.
#pragma once

#include "platform/dosfile.h"

namespace dosfile {

enum class Op { open, create, read, write, rewind, truncate, sync, rename, create_new, count };

// The nth call of op from now (1 = the next one) and the times - 1 calls
// after it fail with err (times < 0: every call from the nth on). A failing
// write first writes half of its bytes, as a disk that fills up does.
// Counting starts again with each inject_fault.
void inject_fault(Op op, int nth_call, int err, int times = 1);
void clear_faults();
int faults_hit();  // injected faults that have fired since the last clear_faults
int calls(Op op);  // calls of op since the last clear_faults

}  // namespace dosfile
