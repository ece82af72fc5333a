// The DOS file services (open, create, read, write, seek to the start, end
// the file here, close, create with a generated name, rename, current drive
// and directory) on this system's calls. Paths are in this system's form,
// "/" separating directories.
//
// Every call that fails returns -1 (or a short count) and keeps the system's
// reason for last_error(); error_text() turns a reason into a message.
#pragma once

namespace dosfile {

// Reasons of our own, beside the system's errno values.
inline constexpr int kErrNotRegular = 0x10001;  // a directory, FIFO or device
inline constexpr int kErrNotFound = 0x10002;    // the open file is not where it was named

// Opens an existing regular file for reading and writing. When no file has
// exactly that name, a file whose name differs only in letter case is
// taken, as DOS finds it. Directories, FIFOs and devices (also behind a
// symbolic link) are refused without ever being opened for I/O.
int open_rw(const char* path);

// Creates (or empties) an ordinary read/write file under exactly that name.
int create(const char* path);

// Reads up to n bytes; returns the count, below n only at the end of the
// file, or -1 on an error.
int read(int h, void* buf, unsigned n);

// Writes n bytes at the handle's position. Returns the count written, below
// n when the disk is full or a write fails part-way (last_error() tells
// why), or -1 when nothing could be written.
int write(int h, const void* buf, unsigned n);

int rewind(int h);         // next read or write at offset 0
int truncate_here(int h);  // the file ends at the handle's position
int sync(int h);           // the file's data reaches the disk
long size(int h);          // length in bytes, or -1
int close(int h);

// Creates a new, empty file with a generated name in the directory that
// dirbuf names (its text ends in "/"), open for reading and writing. The
// name is appended to dirbuf, which has room for cap characters.
int create_temp(char* dirbuf, unsigned cap);

// Gives the file a new name; an existing file of that name is replaced.
int rename(const char* oldpath, const char* newpath);
int unlink(const char* path);
// The directory's entries (names created or renamed in it) reach the disk.
int sync_dir(const char* dir);

// True when path names the file open on h (the name looked up as open_rw
// looks it up).
bool same_file(int h, const char* path);

// This system has no drive letters: the current drive is always 2 (C:).
int current_drive();
// The current directory without its leading "/", empty for the root.
int current_dir(int drive, char* buf, unsigned cap);

int last_error();
const char* error_text(int code);

// Fault injection for tests: the nth call of op from now (1 = the next one)
// and the times - 1 calls after it fail with err (times < 0: every call from
// the nth on). A failing write first writes half of its bytes, as a disk
// that fills up does. Counting starts again with each inject_fault.
enum class Op { open, create, read, write, rewind, truncate, sync, create_temp, rename, count };
void inject_fault(Op op, int nth_call, int err, int times = 1);
void clear_faults();
int faults_hit();  // injected faults that have fired since the last clear_faults
int calls(Op op);  // calls of op since the last clear_faults

}  // namespace dosfile
