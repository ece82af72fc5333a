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

// Each port's settings until a read sets them.
extern const PortPara kBuiltInPortPara[kIniPorts];

// The default text of TALVORN.INI, CR LF lines, trailing blanks included.
extern const char kDefaultIni[];
extern const unsigned kDefaultIniLen;

extern const char kIniName[];  // "TALVORN.INI"
extern const char kBakName[];  // "TALVORN.BAK"

// Writes the default text at the handle's position in one write; returns
// the number of bytes written.
int InitTalvIni(int handle);

// Joins the directory text in dir (it ends at its first NUL or blank) and
// name into a path, in place: "/" is added unless the text is empty or ends
// in one. The caller provides room for directory, "/", name and NUL.
void PathName(char* dir, const char* name);

// Hands port's settings (index 0 to 7) to the driver with function 22h;
// returns AX as the driver leaves it. The record is not changed.
int ResetIni(int port, const TalvIni* ini);

// Reads TALVORN.INI, open on handle for reading and writing, into ini (all
// fields, all eight ports); returns MaxPort. A file without a valid MAXPORT
// line gets the default text, its former contents kept as TALVORN.BAK.
int ReadTalvIni(int handle, TalvIni* ini);

// Saves ini into TALVORN.INI, open on handle, in place: setting lines of
// ports 1 to 4 get the record's values, every other line is copied. path is
// the path the file was opened under (all blanks or without "/": the
// current directory). The former contents are left as TALVORN.BAK beside
// the file. Returns 0, or an error code for dosfile::error_text(); on an
// error TALVORN.INI keeps its former contents.
int WriteTalvIni(int handle, const char* path, const TalvIni* ini);
