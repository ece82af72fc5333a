// The configuration record's tables, the default text, and the small
// operations on TALVORN.INI: the default text and joining a path.
#include "config/talvini.h"

#include "platform/dosfile.h"

// The record stores positions in these tables as plain numbers, so reordering a table changes what
// existing numbers mean: UartType 0 in kBuiltInPortPara is SERIAL, and the Speed of 2 that
// FreshPort sets is 57600 only while that word stays third.
const char* const kTypeWords[4] = {"SERIAL", "VXPPI", "VXPARA", "VXSER"};
const char* const kLockWords[2] = {"FALSE", "TRUE"};
// The four high speeds come first: the driver's own numbering.
const char* const kSpeedWords[8] = {"19200", "38400", "57600", "115200",
                                    "1200",  "2400",  "4800",  "9600"};
const char* const kParityWords[3] = {"NONE", "EVEN", "ODD"};
// The code is not the number of bits: one stop bit is 0, 1.5 is 1 and two are 2, unlike CharLen,
// which holds its count directly.
const char* const kStopWords[3] = {"1", "1.5", "2"};
// Every built-in row holds 0, and FreshPort leaves it so: a port without a FIFO line reads as
// NOFIFO, although the default text sets AUTO.
const char* const kFifoWords[2] = {"NOFIFO", "AUTO"};

// A row's index is the key number used throughout: the bit in IniChanges, the second index of
// IniScan::keys, and the order in which AddLines adds missing lines. Both member pointers of a row
// must name the same setting, since CopyToRecord copies from one to the other. The count beside a
// keyword table must match its length.
const PortKey kPortKeys[9] = {
    {"ADDR", &TalvIni::ComPort, &PortPara::ComPort, ValueForm::Hex, {nullptr, 0}},
    {"TYPE", &TalvIni::UartType, &PortPara::UartType, ValueForm::Keyword, {kTypeWords, 4}},
    {"IRQ", &TalvIni::Irq, &PortPara::Irq, ValueForm::Decimal, {nullptr, 0}},
    {"LOCK", &TalvIni::Lock, &PortPara::Lock, ValueForm::Keyword, {kLockWords, 2}},
    {"SPEED", &TalvIni::Speed, &PortPara::Speed, ValueForm::Keyword, {kSpeedWords, 8}},
    {"PARITY", &TalvIni::Parity, &PortPara::Parity, ValueForm::Keyword, {kParityWords, 3}},
    {"CHARLEN", &TalvIni::CharLen, &PortPara::CharLen, ValueForm::Decimal, {nullptr, 0}},
    {"STOPBIT", &TalvIni::Stop, &PortPara::Stop, ValueForm::Keyword, {kStopWords, 3}},
    {"FIFO", &TalvIni::Fifo, &PortPara::Fifo, ValueForm::Keyword, {kFifoWords, 2}},
};

// ComPort, UartType, Irq, Lock, Speed, Parity, CharLen, Stop, Fifo.
const PortPara kBuiltInPortPara[kIniPorts] = {
    {0x3F8, 0, 4, 1, 0, 0, 8, 0, 0}, {0x2F8, 0, 3, 1, 0, 0, 8, 0, 0},
    {0x3E8, 0, 4, 1, 0, 0, 8, 0, 0}, {0x2E8, 0, 3, 1, 0, 0, 8, 0, 0},
    {0x2E8, 0, 3, 1, 0, 0, 8, 0, 0}, {0x2E8, 0, 3, 1, 0, 0, 8, 0, 0},
    {0x2E8, 0, 3, 1, 0, 0, 8, 0, 0}, {0x2E8, 0, 3, 1, 0, 0, 8, 0, 0},
};

const char kIniName[] = "TALVORN.INI";
const char kBakName[] = "TALVORN.BAK";

// The blanks at the ends of some value lines are part of the text the
// driver's installation has always shipped; the writer drops them.
const char kDefaultIni[] =
    ";-------------------------------\r\n"
    ";Define the maximum port numbers\r\n"
    ";that TALVORN is to simultaneously\r\n"
    ";support\r\n"
    ";-------------------------------\r\n"
    "MAXPORT=4\r\n"
    "\r\n"
    ";-------------------------------\r\n"
    ";COMxADDR : defines the base address of this port\r\n"
    ";COMxIRQ  : defines the IRQ number of this port\r\n"
    ";COMxTYPE : defines the port type, the valid types are\r\n"
    ";               SERIAL - includes 8250, 16450, 16550\r\n"
    ";               VXPPI  - parallel port using PS/2 type bidirection card\r\n"
    ";               VXPARA - parallel port using Vorrex 1S1P card\r\n"
    ";               VXSER  - serial port using Vorrex 1S1P card\r\n"
    ";COMxLOCK : defines the locking property of this port, the valid arguments are\r\n"
    ";               TRUE,baudrate,data,parity,stopbit - need locking this port\r\n"
    ";               FALSE - no need to lock this port\r\n"
    ";COMxFIFO : defines the FIFO of this port, the valid arguments are\r\n"
    ";               AUTO - TALVORN set the FIFO automatically\r\n"
    ";               NOFIFO - disable the FIFO\r\n"
    ";-------------------------------\r\n"
    ";Define COM1 property\r\n"
    ";-------------------------------\r\n"
    "COM1ADDR=3F8 \r\n"
    "COM1IRQ=4\r\n"
    "COM1TYPE=SERIAL\r\n"
    "COM1LOCK=TRUE \r\n"
    "COM1SPEED=57600 \r\n"
    "COM1PARITY=NONE\r\n"
    "COM1CHARLEN=8\r\n"
    "COM1STOPBIT=1\r\n"
    "COM1FIFO=AUTO  \r\n"
    "\r\n"
    ";-------------------------------\r\n"
    ";Define COM2 property\r\n"
    ";-------------------------------\r\n"
    "COM2ADDR=2F8 \r\n"
    "COM2IRQ=3\r\n"
    "COM2TYPE=SERIAL\r\n"
    "COM2LOCK=FALSE\r\n"
    "COM2SPEED=57600 \r\n"
    "COM2PARITY=NONE\r\n"
    "COM2CHARLEN=8\r\n"
    "COM2STOPBIT=1\r\n"
    "COM2FIFO=AUTO  \r\n"
    "\r\n"
    ";-------------------------------\r\n"
    ";Define COM3 property\r\n"
    ";-------------------------------\r\n"
    "COM3ADDR=3E8 \r\n"
    "COM3IRQ=4\r\n"
    "COM3TYPE=SERIAL\r\n"
    "COM3LOCK=FALSE\r\n"
    "COM3SPEED=57600 \r\n"
    "COM3PARITY=NONE\r\n"
    "COM3CHARLEN=8\r\n"
    "COM3STOPBIT=1\r\n"
    "COM3FIFO=AUTO  \r\n"
    "\r\n"
    ";-------------------------------\r\n"
    ";Define COM4 property\r\n"
    ";-------------------------------\r\n"
    "COM4ADDR=2E8 \r\n"
    "COM4IRQ=3\r\n"
    "COM4TYPE=SERIAL\r\n"
    "COM4LOCK=FALSE\r\n"
    "COM4SPEED=57600 \r\n"
    "COM4PARITY=NONE\r\n"
    "COM4CHARLEN=8\r\n"
    "COM4STOPBIT=1\r\n"
    "COM4FIFO=AUTO  \r\n"
    "\r\n";
// sizeof also counts the terminating NUL, which must not reach the file.
const unsigned kDefaultIniLen = sizeof kDefaultIni - 1;

// Nothing is rewound or cut off here: in a longer file, what lies past the text stays. Only a
// result equal to kDefaultIniLen means the whole text was written.
int InitTalvIni(int handle) {
  return dosfile::write(handle, kDefaultIni, kDefaultIniLen);
}

int PathName(const char* dir, const char* name, char* out, unsigned size) {
  // First the full length, then the length without trailing blanks: "conf  " goes from 6 to 4, and
  // a directory of blanks alone becomes empty. The n > 0 test comes first because an unsigned n -
  // 1 would wrap at 0.
  unsigned n = 0;
  while (dir[n] != '\0') ++n;
  while (n > 0 && dir[n - 1] == ' ') --n;
  // Even without the name, the directory needs n + 1 bytes: "conf" cannot fit a size of 4. Whether
  // the name fits as well is left to join.
  if (n >= size) return -1;
  char trimmed[dosfile::kPathSize];
  // A second limit, whatever size allows: the local copy needs room for its NUL at trimmed[n].
  if (n >= sizeof trimmed) return -1;
  for (unsigned i = 0; i < n; ++i) trimmed[i] = dir[i];
  // The loop copies no terminator, as dir[n] may be a dropped blank.
  trimmed[n] = '\0';
  return dosfile::join(trimmed, name, out, size);
}
