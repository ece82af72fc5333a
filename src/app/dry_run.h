// --set --dry-run: what a save would make of TALVORN.INI, shown as a
// unified diff and written nowhere.
#pragma once
#include "config/ini_scan.h"
#include "config/talvini.h"

// Takes the bytes of a diff's output, in order.
using DiffSink = void (*)(void* context, const char* bytes, unsigned length);

// What ShowDryRun returns where the program has no dry run.
inline constexpr int kNoDryRun = -1;

// Writes to sink the unified diff that turns old_text into new_text: the
// headers "--- name" and "+++ name", then hunks of the changed lines with
// three lines of context, each line with its own bytes and line end (a
// last line without one is marked as diff marks it). Nothing at all when
// the texts are equal. Returns 0, or EFBIG when a text has more lines than
// the diff can hold.
int UnifiedDiff(const char* name, const char* old_text, unsigned old_size, const char* new_text,
                unsigned new_size, DiffSink sink, void* context);

// Prints on standard output the diff from the file open on handle (named
// shown) to what a save of ini would make of it; as_read and scan are what
// ReadTalvIni read from it. The new text is made by the writer that saves,
// into a scratch file of no name; the file itself, and its directory, stay
// untouched. Returns 0, an error code for dosfile::error_text, or
// kNoDryRun.
int ShowDryRun(int handle, const char* shown, const TalvIni* ini, const TalvIni* as_read,
               const IniScan* scan);
