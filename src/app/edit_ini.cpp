// The configuration editor: TALVORN.INI's four port blocks, edited in place.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/display_tables.h"
#include "app/notice.h"
#include "app/screen_state.h"
#include "app/talvtool.h"
#include "config/talvini.h"
#include "driver/fossil.h"
#include "platform/dosfile.h"
#include "platform/driver_error.h"
#include "screen/field.h"
#include "screen/general.h"

namespace {

constexpr const char* kLegend =
    " F1[Port 1] F2[Port 2] F3[Port 3] F4[Port 4] F8[Reset] F9[Save]      F10[Main] ";
constexpr const char* kResetLegend =
    " F1[Port 1] F2[Port 2] F3[Port 3] F4[Port 4]                         F10[Prev] ";
constexpr const char* kTitle = "     TALVORN Port Set Up     ";

// The directory typed at the path prompt, shown again at the next visit of
// the same run.
constexpr int kDirChars = 40;
char TypedDir[kDirChars + 1];

enum class Shown { Hex, Table, Decimal };

// The nine fields of a port, in PortItem order.
struct FieldSpec {
  const char* label;         // 10 characters, at column Col
  const char* first_format;  // label and value as drawn when the file is read
  int16_t (TalvIni::*member)[8];
  Shown shown;
  const char* table;  // entries of the display table, `width` bytes apart
  int width;
  int16_t choices;
  int16_t bias;  // subtracted before cycling: the IRQ and data bits count from 3 and 5
};

constexpr FieldSpec kFields[9] = {
    {" ComPort: ", " ComPort:  %.4X", &TalvIni::ComPort, Shown::Hex, nullptr, 0, 0, 0},
    {"UartType: ", "UartType: %s", &TalvIni::UartType, Shown::Table, TypeStr[0], 8, 4, 0},
    {"    Lock: ", "    Lock: %s", &TalvIni::Lock, Shown::Table, LockStr[0], 8, 2, 0},
    {"   Speed: ", "   Speed: %s", &TalvIni::Speed, Shown::Table, SpeedStr[0], 8, 8, 0},
    {"     IRQ: ", "     IRQ: %d", &TalvIni::Irq, Shown::Decimal, nullptr, 0, 5, 3},
    {"  Parity: ", "  Parity: %s", &TalvIni::Parity, Shown::Table, ParityStr[0], 8, 3, 0},
    {"    Stop: ", "    Stop: %s", &TalvIni::Stop, Shown::Table, StopStr[0], 4, 3, 0},
    {"    Fifo: ", "    Fifo: %s", &TalvIni::Fifo, Shown::Table, FifoStr[0], 8, 2, 0},
    {" CharLen: ", " CharLen: %s", &TalvIni::CharLen, Shown::Table, CharlenStr[0], 2, 4, 5},
};

TalvIni ini;
TalvIni as_read;  // the record as read: a setting still equal to it keeps its text
int handle = -1;
// The path the file being edited was opened under (the name's letter case
// on the disk may differ).
char ini_path[dosfile::kPathSize];

void block_origin(int16_t p) {
  Col = static_cast<int16_t>(40 * (p % 2) + 12 * ((p + 1) % 2) + 5);
  Raw = static_cast<int16_t>(12 * (p / 2));
}

// A notice over the editor, which is then shown again as it was.
void notice_over(const char* text) {
  ShowNotice(text);
  MsgWin.hide();
}

const char* table_text(const FieldSpec& f, int16_t value) {
  return f.table + (value - f.bias) * f.width;
}

void draw_value(int item, int fg, int bg) {
  const FieldSpec& f = kFields[item];
  const int16_t value = (ini.*f.member)[port];
  const int row = Raw + 4 + item;
  switch (f.shown) {
    case Shown::Hex:
      vprintat(Col + 10, row, fg, bg, " %.4X ", static_cast<uint16_t>(value));
      break;
    case Shown::Decimal: {
      // Blanks up to the widest number ("-32768") clear what a longer
      // number left behind.
      char text[8];
      const int len = std::snprintf(text, sizeof text, "%d", value);
      printat(Col + 10, row, fg, bg, text);
      printat(Col + 10 + len, row, 14, 1, &"      "[len]);
      break;
    }
    case Shown::Table:
      printat(Col + 10, row, fg, bg, table_text(f, value));
      break;
  }
}

void draw_first_block(int16_t p) {
  port = p;
  block_origin(p);
  vprintat(Col, Raw + 3, 14, 1, "Port %d", p + 1);
  for (int item = 0; item < 9; ++item) {
    const FieldSpec& f = kFields[item];
    const int16_t value = (ini.*f.member)[p];
    if (f.shown == Shown::Table)
      vprintat(Col, Raw + 4 + item, 14, 1, f.first_format, table_text(f, value));
    else if (f.shown == Shown::Hex)
      vprintat(Col, Raw + 4 + item, 14, 1, f.first_format, static_cast<uint16_t>(value));
    else
      vprintat(Col, Raw + 4 + item, 14, 1, f.first_format, value);
  }
}

void draw_block() {
  vprintat(Col, Raw + 3, 14, 1, "Port %d", port + 1);
  for (int item = 0; item < 9; ++item) {
    printat(Col, Raw + 4 + item, 14, 1, kFields[item].label);
    if (item == PortItem)
      draw_value(item, 0, 7);
    else
      draw_value(item, 14, 1);
  }
}

void draw_prompt() {
  vprintat(1, 25, 14, 7,
           " Port %1d %c   Press %c or %c to select, <Enter> to accept"
           "                              ",
           port + 1, 0xB3, 0x18, 0x19);
}

uint16_t edit_field() {
  const FieldSpec& f = kFields[PortItem];
  int16_t& entry = (ini.*f.member)[port];
  if (f.shown == Shown::Hex) {
    cursoron();
    uint16_t word = static_cast<uint16_t>(entry);
    const uint16_t key =
        GetHex(static_cast<uint8_t>(Col + 11), static_cast<uint8_t>(Raw + 4), 4, &word);
    entry = static_cast<int16_t>(word);
    return key;
  }
  int16_t index = static_cast<int16_t>(entry - f.bias);
  const uint16_t key = SelectItem(&index, f.choices);
  entry = static_cast<int16_t>(index + f.bias);
  return key;
}

// Saves the record; a failure is told at once, and the editor goes on with
// the edited values so that the user can mend the cause and save again.
bool save() {
  SaveReport report;
  if (WriteTalvIni(handle, ini_path, &ini, &as_read, &report) == 0) {
    as_read = ini;
    return true;
  }
  char text[200];
  std::snprintf(text, sizeof text, "Save failed: %s", report.text);
  notice_over(text);
  return false;
}

// Hands the port's settings to the driver, and says so when it refused them.
void reset(int p) {
  ResetIni(p, &ini);
  const char* why = fossil::driver_last_error();
  if (why[0] != '\0') notice_over(why);
}

// Every way out of the editor: close the file and run the main menu.
int16_t leave() {
  dosfile::close(handle);
  handle = -1;
  return Menu();
}

bool is_action_key(uint16_t key) {
  switch (key) {
    case KEY_UP:
    case KEY_DOWN:
    case KEY_F1:
    case KEY_F2:
    case KEY_F3:
    case KEY_F4:
    case KEY_F8:
    case KEY_F9:
    case KEY_ENTER:
    case KEY_ESC:
    case KEY_F10:
      return true;
    default:
      return false;
  }
}

int16_t field_editing() {
  int16_t chosen = port;
  uint16_t key = 0;
  PortItem = 0;
  changeflag = 1;
  for (;;) {
    if (changeflag == 2) PortItem = -1;
    block_origin(port);
    draw_prompt();
    draw_block();
    if (changeflag == 2) {
      port = chosen;
      PortItem = 0;
      changeflag = 1;
      continue;
    }
    if (PortItem != -1) key = edit_field();
    changeflag = 0;
    if (!is_action_key(key)) continue;
    if (PortItem == -1) return leave();
    switch (key) {
      case KEY_UP:
        PortItem = static_cast<int16_t>(PortItem == 0 ? 8 : PortItem - 1);
        changeflag = 1;
        break;
      case KEY_DOWN:
        PortItem = static_cast<int16_t>(PortItem == 8 ? 0 : PortItem + 1);
        changeflag = 1;
        break;
      case KEY_F1:
      case KEY_F2:
      case KEY_F3:
      case KEY_F4:
        chosen = static_cast<int16_t>((key - KEY_F1) / 256);
        changeflag = 2;
        break;
      case KEY_F8:
        reset(port);
        break;
      case KEY_F9:
        if (!save()) break;
        cursoroff();
        PortItem = -1;
        break;
      case KEY_ESC:
      case KEY_F10:
        cursoroff();
        PortItem = -1;
        break;
      default:  // Enter stays on the field
        break;
    }
  }
}

// F8: the port whose settings go to the driver. Returns true to go back to
// the port choice, false to leave for the main menu.
bool reset_choice() {
  printat(1, 1, 14, 7, kResetLegend);
  for (;;) {
    const uint16_t key = GetKey();
    if (key >= KEY_F1 && key <= KEY_F4 && (key & 0xFF) == 0) {
      printat(1, 1, 14, 7, kLegend);
      reset((key - KEY_F1) / 256);
      return true;
    }
    if (key == KEY_F10) break;
    if (key == KEY_ESC) return false;
  }
  printat(1, 1, 14, 7, kLegend);
  return true;
}

int16_t port_choice() {
  for (;;) {
    const uint16_t key = GetKey();
    switch (key) {
      case KEY_F1:
      case KEY_F2:
      case KEY_F3:
      case KEY_F4:
        port = static_cast<int16_t>((key - KEY_F1) / 256);
        return field_editing();
      case KEY_F8:
        if (!reset_choice()) return leave();
        break;
      case KEY_F9:
        if (save()) return leave();
        break;
      case KEY_ESC:
      case KEY_F10:
        return leave();
      default:
        break;
    }
  }
}

void notice_for(const char* what, const char* path, int error) {
  char text[200];
  std::snprintf(text, sizeof text, "%s %.100s: %.60s", what, path, dosfile::error_text(error));
  ShowNotice(text);
}

// Opens the file at ini_path for editing, or for reading alone when the
// user may not write it (a save then says so). Returns 0 or the reason.
int open_ini() {
  handle = dosfile::open_rw(ini_path);
  if (handle >= 0) return 0;
  const int error = dosfile::last_error();
  if (error != EACCES && error != EPERM && error != EROFS) return error;
  handle = dosfile::open_read(ini_path);
  return handle >= 0 ? 0 : error;
}

// Makes the file fit to edit: puts it back after an interrupted save, and
// gives a file without a valid MAXPORT line the default text, its former
// contents kept in a numbered file. False when it cannot be edited.
bool prepare_file() {
  SaveReport report;
  char text[240];
  const int recovered = RecoverTalvIni(handle, ini_path, &report);
  if (recovered != 0) {
    if (recovered > 0)
      std::snprintf(text, sizeof text, "A save was interrupted: %s put back from %s, now %s",
                    kIniName, kCopyName, kBakName);
    else
      std::snprintf(text, sizeof text, "A save was interrupted: %s", report.text);
    notice_over(text);
    if (recovered < 0) return false;
  }
  if (HasValidMaxPort(handle)) return true;
  if (ReplaceTalvIni(handle, ini_path, &report) != 0) {
    std::snprintf(text, sizeof text, "%.60s has no valid MAXPORT line; no default text: %.100s",
                  ini_path, report.text);
    notice_over(text);
    return false;
  }
  if (report.text[0] != '\0') {
    std::snprintf(text, sizeof text,
                  "%.60s had no valid MAXPORT line: its contents are kept in %.100s", ini_path,
                  report.text);
    notice_over(text);
  }
  return true;
}

// The file at ini_path is open: read it and edit it.
int16_t edit_file() {
  cursoroff();
  if (!prepare_file()) return leave();
  ReadTalvIni(handle, &ini);
  as_read = ini;
  for (int16_t p = 0; p < ini.MaxPort; ++p) draw_first_block(p);
  return port_choice();
}

// TALVORN.INI is not in the current directory: ask where it is, open it
// there or create it with the default text, and edit it.
int16_t path_prompt() {
  cursoron();
  MsgWin.init(5, 10, 75, 14, 14, 4, 1, 0, 1);
  MsgWin.setborder(0);
  MsgWin.show();
  MsgWin.wprintat(4, 2, 15, 4, "TALVORN.INI path = ");
  printat(28, 12, 14, 4, TypedDir);
  const uint16_t key = GetStr(27, 11, kDirChars, TypedDir);
  MsgWin.hide();
  cursoroff();
  if (key != KEY_ENTER) return Menu();

  if (PathName(TypedDir, kIniName, ini_path, sizeof ini_path) != 0) {
    notice_for("Cannot open", TypedDir, ENAMETOOLONG);
    return Menu();
  }
  int error = open_ini();
  if (handle >= 0) return edit_file();
  if (error != ENOENT) {
    notice_for("Cannot open", ini_path, error);
    return Menu();
  }
  // Only a new file is created, never one reached through a link.
  handle = dosfile::create_new(ini_path, false);
  if (handle < 0) {
    notice_for("Cannot create", ini_path, dosfile::last_error());
    return Menu();
  }
  if (InitTalvIni(handle) != static_cast<int>(kDefaultIniLen) || dosfile::sync(handle) != 0) {
    error = dosfile::last_error() ? dosfile::last_error() : ENOSPC;
    dosfile::close(handle);
    handle = -1;
    dosfile::unlink(ini_path);
    notice_for("Cannot create", ini_path, error);
    return Menu();
  }
  return edit_file();
}

}  // namespace

int16_t Edit_INI() {
  clear(' ', 14, 1);
  printat(1, 1, 14, 7, kLegend);
  printc(2, 3, 1, kTitle);
  std::snprintf(ini_path, sizeof ini_path, "%s", kIniName);
  const int error = open_ini();
  if (handle >= 0) return edit_file();
  if (error == ENOENT) return path_prompt();
  // There, but not a file that can be edited (a directory, a device): say
  // so instead of asking for another directory.
  notice_for("Cannot open", ini_path, error);
  return Menu();
}
