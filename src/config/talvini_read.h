// The reader's view of TALVORN.INI beyond the record: where each key
// stands, for the checker and the command line.
#pragma once
#include <cstdint>

#include "config/ini_grammar.h"
#include "config/talvini.h"

// Where the reader finds one key.
struct KeyPlace {
  int32_t line;      // first line that begins with the key; it decides. 0: none
  bool set;          // that line has "=" after the key (and blanks): the key is found
  int32_t set_line;  // first line with the key, blanks and "=" anywhere; 0: none
};

// Where every key stands in one file.
struct IniScan {
  int error;                                 // reason of a failed read, or 0
  int16_t max_port;                          // the MAXPORT digit; -1: no valid MAXPORT line
  KeyPlace maxport;                          // the MAXPORT key
  KeyPlace keys[kEditPorts][kPortKeyCount];  // [port - 1][index into kPortKeys]
};

// The MAXPORT digit of the file open on handle, reading only as far as the
// line that decides it: 0 to 4, kIniNoMaxPort, or kIniUnreadable (*error
// then holds the reason).
int FindMaxPort(int handle, int* error);

// ReadTalvIni, and scan filled in the same pass.
int ReadTalvIni(int handle, TalvIni* ini, IniScan* scan);
