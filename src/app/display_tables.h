// Screen texts of the record's value codes. Entries of one table are
// equally wide where a value is redrawn in place, so a shorter value never
// leaves characters of a longer one behind.
#pragma once

extern const char OnOffStr[2][4];
extern const char TypeStr[4][8];
extern const char LockStr[2][8];
extern const char FifoStr[2][8];
extern const char SpeedStr[8][8];
extern const char ParityStr[3][8];
extern const char StopStr[3][4];
extern const char CharlenStr[4][2];
