// The DOS file services (open, create, read, write, seek to the start, end
// the file here, close, create with a generated name, rename, current drive
// and directory) on this system's calls, and what a multi-user system adds
// to them: whose symbolic links are followed, which leftover copies are
// trusted, and a lock that keeps two programs from saving at once. Paths
// are in this system's form, "/" separating directories.
//
// Every call that fails returns -1 (or a short count) and keeps the system's
// reason for last_error(); error_text() turns a reason into a message.
//
// Symbolic links: the last part of a path is followed only when it is a
// link of the user running the program or of root (the rule Linux applies
// in sticky directories, here applied everywhere); another user's link is
// refused with kErrLink and nothing is opened through it. Links among the
// directories of a path are followed as the system follows them.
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
inline constexpr int kErrLink = 0x7F03;        // a symbolic link that is not followed
inline constexpr int kErrManyLinks = 0x7F04;   // a file with more than one name (hard links)
inline constexpr int kErrOwner = 0x7F05;       // owned by neither the file's owner nor the user
inline constexpr int kErrLocked = 0x7F06;      // another program keeps the file locked
inline constexpr int kErrCancelled = 0x7F07;   // the user stopped the wait for it

// Opens an existing regular file for reading and writing. When no file has
// exactly that name, a file whose name differs only in letter case is
// taken, as DOS finds it. Directories, FIFOs and devices (also behind a
// symbolic link) are refused without ever being opened for I/O, and so is
// another user's link (kErrLink). A file without any write permission bit
// is not opened for writing, whoever runs the program (EACCES).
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

// True when the handle was opened for writing and the file has a write
// permission bit.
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
// looks it up, another user's link not followed).
bool same_file(int h, const char* path);

// ---- copies left beside a file ----

// Whether a copy that a save left beside the file open on `beside` may be
// trusted: a regular file (a symbolic link never is), with one name only,
// owned by the owner of that file or by the user running the program.
// Returns 0, ENOENT when nothing has that name, or the reason it is not
// trusted: kErrLink, kErrNotRegular, kErrManyLinks, kErrOwner.
int check_copy(const char* path, int beside);

// Opens such a copy for reading, never through a link, checked as above
// on what was opened. Returns a handle, or -1 with the reason.
int open_copy(const char* path, int beside);

// The owner of path itself (of a link, the link's own owner): the user's
// name where the system has one, else the number; "" when it cannot tell.
void owner_name(const char* path, char* out, unsigned size);

// ---- the lock ----

// Takes the advisory lock of the file open on h without waiting: shared
// (readers) or exclusive (one saver). It belongs to this handle and holds
// until unlock() or close(), whatever else is done with the file
// meanwhile (rewritten in place, other handles opened and closed). Returns
// 0, or -1 with last_error() kErrLocked while another program holds a lock
// that conflicts. Where the system has no locks, it is always granted.
int lock(int h, bool exclusive);
int unlock(int h);

// Names another program that holds a lock on the file open on h ("talvtool
// (pid 1234)"), into out; "" when the system cannot tell.
void lock_holder(int h, char* out, unsigned size);

// Waits ms milliseconds for a file that another program holds, without a
// screen (the screens wait with bios::delay_ms, which keeps the screen
// and the keyboard going).
void wait_ms(unsigned ms);

int last_error();
const char* error_text(int code);

}  // namespace dosfile
