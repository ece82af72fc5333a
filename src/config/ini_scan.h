// Where the reader finds each key of TALVORN.INI, beyond the record: for
// the checker, the command line, and a save that adds a missing line.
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

// Where every key stands in one file. Lines are counted from 1 as the line
// reader cuts them (a line longer than it keeps counts once).
struct IniScan {
  int error;                                 // reason of a failed read, or 0
  int16_t max_port;                          // the MAXPORT digit; -1: no valid MAXPORT line
  KeyPlace maxport;                          // the MAXPORT key
  KeyPlace keys[kEditPorts][kPortKeyCount];  // [port - 1][index into kPortKeys]
  int32_t last_port_line[kEditPorts];        // last line that sets a key of the port; 0: none
  int32_t last_setting_line;                 // last line that sets any key, MAXPORT included
};
