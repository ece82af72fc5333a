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
  char text[160];  // "cannot create a file in conf/: Permission denied", "TALVORN.001"
};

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

// Gives TALVORN.INI, open on handle under path and without a valid MAXPORT
// line, the default text. Its former contents, unless it was empty, are
// first kept in a new numbered file beside it (TALVORN.001, the first free
// number) that no save ever replaces; its name goes into report->text.
// Returns 0, or an error code (report->text then says what failed), the
// file unchanged. A file that cannot be read to its MAXPORT line is left
// as it is (the reason is returned), and one with a valid MAXPORT line too
// (0 is returned, report->text empty).
int ReplaceTalvIni(int handle, const char* path, SaveReport* report);

// A save that was interrupted leaves the former contents in TALVORN.$$$
// beside the file. Puts them back into TALVORN.INI, open on handle under
// path, and keeps the copy as TALVORN.BAK. Returns 0 when there was
// nothing to do, 1 when the file was put back, or -1 when it could not be
// (report->text says why).
int RecoverTalvIni(int handle, const char* path, SaveReport* report);

// Saves ini into TALVORN.INI, open on handle under path, in place: every
// line keeps its place and its line end; a setting line of ports 1 to 4
// gets the record's value when it differs from as_read (the record as read
// from the file), and keeps the text behind its "=" otherwise; without
// as_read every setting line gets the record's value. Any other line is
// copied. The former contents are left as TALVORN.BAK beside the file.
// Returns 0, or an error code for dosfile::error_text(); then TALVORN.INI
// keeps its former contents and report, if given, says what failed.
int WriteTalvIni(int handle, const char* path, const TalvIni* ini, const TalvIni* as_read = nullptr,
                 SaveReport* report = nullptr);
