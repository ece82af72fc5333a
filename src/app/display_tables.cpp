/*
 * Texts for the record's value codes, which the editor finds by code times row size, so entry
 * order and row sizes must match its kFields.
 */
#include "app/display_tables.h"

const char OnOffStr[2][4] = {"OFF", "ON "};
const char TypeStr[4][8] = {"SERIAL", " VXPPI", "VXPARA", " VXSER"};
const char LockStr[2][8] = {"FALSE", " TRUE"};
const char FifoStr[2][8] = {"NOFIFO", "AUTO  "};
const char SpeedStr[8][8] = {" 19200", "38400 ", "57600 ", "115200",
                             "1200  ", "2400  ", "4800  ", "9600  "};
const char ParityStr[3][8] = {"NONE", "EVEN", "ODD "};
const char StopStr[3][4] = {"1  ", "1.5", "2  "};
// Indexed by data bits minus 5, so 8 data bits takes entry 3.
const char CharlenStr[4][2] = {"5", "6", "7", "8"};
