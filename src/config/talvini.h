// TALVORN.INI: the configuration record, its value codes and keyword
// tables, the default text, and the operations on the file.
#pragma once
#include <cstdint>

// The driver's settings for up to eight ports; index 0 is COM1. Keyword
// settings hold the position of their keyword in its table (kTypeWords and
// so on); CharLen holds the number of data bits itself.
struct TalvIni {
  int16_t MaxPort;      // ports the driver serves at the same time, 0 to 4
  int16_t ComPort[8];   // base I/O address
  int16_t UartType[8];  // kTypeWords
  int16_t Irq[8];       // IRQ number
  int16_t Lock[8];      // kLockWords
  int16_t Speed[8];     // kSpeedWords
  int16_t Parity[8];    // kParityWords
  int16_t CharLen[8];   // data bits, 5 to 8
  int16_t Stop[8];      // kStopWords
  int16_t Fifo[8];      // kFifoWords
};

// One port's nine settings in record field order; as a block handed to the
// driver it is 18 bytes, word i at offset 2 * i.
struct PortPara {
  int16_t ComPort, UartType, Irq, Lock, Speed, Parity, CharLen, Stop, Fifo;
};
static_assert(sizeof(PortPara) == 18);

inline constexpr int kIniPorts = 8;   // entries per field of the record
inline constexpr int kEditPorts = 4;  // ports that are read, written and edited

// Keywords; a code is the position in its table.
extern const char* const kTypeWords[4];    // SERIAL VXPPI VXPARA VXSER
extern const char* const kLockWords[2];    // FALSE TRUE
extern const char* const kSpeedWords[8];   // 19200 38400 57600 115200 1200 2400 4800 9600
extern const char* const kParityWords[3];  // NONE EVEN ODD
extern const char* const kStopWords[3];    // 1 1.5 2
extern const char* const kFifoWords[2];    // NOFIFO AUTO

struct KeywordTable {
  const char* const* words;
  int16_t count;
};

// How a setting is written in the file.
enum class ValueForm { Hex, Decimal, Keyword };

// The nine settings of a port in record field order: the key name that
// follows "COMn", the record's array, the retained table's field, and the
// value's form (with its keyword table).
struct PortKey {
  const char* name;
  int16_t (TalvIni::*field)[8];
  int16_t PortPara::*para;
  ValueForm form;
  KeywordTable words;
};
extern const PortKey kPortKeys[9];

struct IniScan;  // ini_scan.h

// Each port's settings where the file does not set them.
extern const PortPara kBuiltInPortPara[kIniPorts];

// The default text of TALVORN.INI, CR LF lines, trailing blanks included.
extern const char kDefaultIni[];
extern const unsigned kDefaultIniLen;

extern const char kIniName[];   // "TALVORN.INI"
extern const char kBakName[];   // "TALVORN.BAK"
extern const char kCopyName[];  // "TALVORN.$$$": the former contents while a save is under way

// What a save, a replacement or a recovery tells the user besides its
// result: what was done or what failed, and where.
struct SaveReport {
  int error;       // 0, or the reason for dosfile::error_text
  int16_t unread;  // settings a save wrote that do not read back as written; text names them
  char text[160];  // "cannot create a file in conf/: Permission denied", "TALVORN.001"
};

// The settings of ports 1 to 4 that a save writes: bit k of keys[p] stands
// for kPortKeys[k] of port p + 1.
struct IniChanges {
  uint16_t keys[kEditPorts];
};

// The settings of ports 1 to 4 in which ini differs from as_read; every
// one of them without as_read.
IniChanges ChangedSettings(const TalvIni& ini, const TalvIni* as_read);

struct LockWaiter;  // ini_lock.h

// Writes the default text at the handle's position in one write; returns
// the number of bytes written.
int InitTalvIni(int handle);

// Joins the directory text dir and name into out (size bytes): blanks at
// the end of dir are dropped, blanks inside it kept; a separator is put
// between them unless the directory is empty (the current directory).
// Returns 0, or -1 when the path does not fit.
int PathName(const char* dir, const char* name, char* out, unsigned size);

// True when the file open on handle has a valid MAXPORT line (a digit from
// 0 to 4 right after its "="); reads only as far as that line.
bool HasValidMaxPort(int handle);

// What ReadTalvIni returns when the record holds the built-in values of
// every port instead of the file's (and MaxPort 4).
inline constexpr int kIniNoMaxPort = -1;   // the file has no valid MAXPORT line
inline constexpr int kIniUnreadable = -2;  // a read of the file failed

// Reads TALVORN.INI, open on handle, into ini (all fields, all eight
// ports), in one pass, and never writes. Returns MaxPort, or
// kIniNoMaxPort or kIniUnreadable. Every read starts from the built-in
// values, whatever was read before; ports 1 to 4 are read whatever MaxPort
// says. A file without a valid MAXPORT line is not read: the editor gives
// it the default text first (ReplaceTalvIni).
int ReadTalvIni(int handle, TalvIni* ini);

// What RecoverTalvIni found and did.
inline constexpr int kRecoverNothing = 0;   // no copy of an interrupted save
inline constexpr int kRecovered = 1;        // the file was put back from the copy
inline constexpr int kRecoverFailed = -1;   // the copy could not be put back
inline constexpr int kCopyDistrusted = -2;  // a copy that is not trusted is left alone

// Gives TALVORN.INI, open on handle under path and without a valid MAXPORT
// line, the default text. Its former contents, unless it was empty, are
// first kept in a new numbered file beside it (TALVORN.001, the first free
// number) that no save ever replaces; its name goes into report->text.
// Returns 0, or an error code (report->text then says what failed), the
// file unchanged. A file that cannot be read to its MAXPORT line is left
// as it is (the reason is returned), and one with a valid MAXPORT line too
// (0 is returned, report->text empty). The caller holds the file's
// exclusive lock (ini_lock.h).
int ReplaceTalvIni(int handle, const char* path, SaveReport* report);

// A save that was interrupted leaves the former contents in TALVORN.$$$
// beside the file. Puts them back into TALVORN.INI, open on handle under
// path, and keeps the copy as TALVORN.BAK; a TALVORN.$$0 (a copy cut
// short, the file untouched) is removed. Only a copy that may be trusted
// (dosfile::check_copy) is put back or removed; anything else of those
// names is left alone. Returns one of the kRecover... values above;
// report->text names the copy, and why when it was not put back. The
// caller holds the file's exclusive lock.
int RecoverTalvIni(int handle, const char* path, SaveReport* report);

// What a save or a recovery would find beside TALVORN.INI, open on handle
// under path, looked at without changing anything: kRecoverNothing, or
// kRecovered when a copy of an interrupted save waits to be put back
// (report->text says so, naming it), or kCopyDistrusted when a copy that
// is not trusted stands there (report->text names it and why).
int FindLeftCopy(int handle, const char* path, SaveReport* report);

// Saves into TALVORN.INI, open on handle under path, the settings that
// `changes` names with their values in ini, on top of what the file holds
// when the save begins: it takes the file's exclusive lock (waiting as
// waiter says, nullptr: a plain wait), reads the file again, and writes
// only the lines of those settings whose value differs from the file's.
// Every other byte stays; a changed line keeps its key as written and all
// that follows the value, and only the value's text changes. A changed
// setting that the file has no line for gets one ("COM1IRQ=5", after the
// last setting line of its port, or of the file when its port has none).
// MAXPORT is never written. The former contents are left as TALVORN.BAK.
// Afterwards the file is read back: report->unread counts the settings
// that do not read as written (an earlier line hides them), and
// report->text names each with that line. Returns 0, or an error code
// for dosfile::error_text(); then TALVORN.INI keeps its contents and
// report says what failed.
int SaveTalvIni(int handle, const char* path, const TalvIni* ini, const IniChanges& changes,
                SaveReport* report, const LockWaiter* waiter = nullptr);

// SaveTalvIni of the settings in which ini differs from as_read (every
// setting without as_read).
int WriteTalvIni(int handle, const char* path, const TalvIni* ini, const TalvIni* as_read = nullptr,
                 SaveReport* report = nullptr);

// Writes into the file open on `to`, from its position on, the contents
// that a save of ini gives the file open on `from`: as_read is the record
// that file reads as and scan where its settings stand (ReadTalvIni).
// The file on `from` is only read. Returns 0 or the reason of a failure.
int RewriteTalvIni(int from, int to, const TalvIni* ini, const TalvIni* as_read,
                   const IniScan* scan);

// The reason err for path, for a message: dosfile::error_text(err), but
// what is not followed or not trusted names its owner ("a symbolic link
// owned by nobody, not followed"). Returns buf (size bytes).
const char* FileErrorText(int err, const char* path, char* buf, unsigned size);
