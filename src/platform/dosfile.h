// The DOS file services (open, create, read, write, seek to the start, end
// the file here, close, create with a generated name, rename, current drive
// and directory) on this system's calls. Paths are in this system's form,
// "/" separating directories.
//
// Every call that fails returns -1 (or a short count) and keeps the system's
// reason for last_error(); error_text() turns a reason into a message.
#pragma once

// The longest path, terminator included, that the program builds. The build
// sets it for the system (a DOS path is short); 4096 is the Linux limit.
#ifndef TALV_PATH_SIZE
#define TALV_PATH_SIZE 4096
#endif

namespace dosfile {

inline constexpr unsigned kPathSize = TALV_PATH_SIZE;

// Reasons of our own, beside the system's errno values (all fit 16 bits).
inline constexpr int kErrNotRegular = 0x7F01;  // a directory, FIFO or device
inline constexpr int kErrNotFound = 0x7F02;    // the open file is not where it was named

// Opens an existing regular file for reading and writing. When no file has
// exactly that name, a file whose name differs only in letter case is
// taken, as DOS finds it. Directories, FIFOs and devices (also behind a
// symbolic link) are refused without ever being opened for I/O.
int open_rw(const char* path);

// Opens an existing regular file, found as open_rw finds it, for reading
// only: for a file the user may read but not write.
int open_read(const char* path);

// The path that open_rw and open_read open for path: path itself, or the
// name that differs only in letter case. Valid until the next call.
const char* resolved(const char* path);

// Creates (or empties) an ordinary read/write file under exactly that name.
int create(const char* path);

// Creates a new file under exactly that name, open for reading and writing;
// fails when anything of that name exists, a symbolic link included (it is
// never followed). owner_only: readable and writable by its owner alone,
// otherwise as the user's file creation mask allows.
int create_new(const char* path, bool owner_only);

// True when the handle was opened for writing.
bool writable(int h);

// Gives the file open on `to` the permissions, owner, group and access
// control list of the file open on `from`, as far as the process may set
// them; what it may not set stays as it is. Returns 0, or -1 when not even
// the permissions could be given.
int copy_attributes(int from, int to);

// True when something (a file, a directory, a link) has exactly that name.
bool exists(const char* path);

// Joins a directory text and a name into out (size bytes): a separator is
// put between them unless dir is empty (the current directory) or already
// ends in one. Returns 0, or -1 (ENAMETOOLONG) when the result does not fit.
int join(const char* dir, const char* name, char* out, unsigned size);

// The directory part of path, up to and including its last separator, into
// out; empty (the current directory) when path names no directory.
int dir_of(const char* path, char* out, unsigned size);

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

// Gives the file a new name; an existing file of that name is replaced.
int rename(const char* oldpath, const char* newpath);
int unlink(const char* path);
// The directory's entries (names created or renamed in it) reach the disk.
int sync_dir(const char* dir);

// True when path names the file open on h (the name looked up as open_rw
// looks it up).
bool same_file(int h, const char* path);

int last_error();
const char* error_text(int code);

}  // namespace dosfile
