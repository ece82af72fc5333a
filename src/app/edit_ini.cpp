// The configuration editor: TALVORN.INI's four port blocks, edited in place.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/display_tables.h"
#include "app/ini_file.h"
#include "app/notice.h"
#include "app/talvtool.h"
#include "config/ini_lock.h"
#include "config/talvini.h"
#include "config/talvini_read.h"
#include "driver/fossil.h"
#include "platform/bios.h"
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

// What the editor works with during one visit, handed to every step.
struct Editor {
  Session& run;    // the program's run: MsgWin and the directory typed at the path prompt
  ScreenState& s;  // the run's port, Col, Raw, PortItem and changeflag, set by this screen
  IniFile& file;   // TALVORN.INI while it is open: handle, path and records
};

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

void block_origin(ScreenState& s, int16_t p) {
  s.Col = static_cast<int16_t>(40 * (p % 2) + 12 * ((p + 1) % 2) + 5);
  s.Raw = static_cast<int16_t>(12 * (p / 2));
}

// A notice over the editor, which is then shown again as it was.
void notice_over(Editor& e, const char* text) {
  ShowNotice(e.run.MsgWin, text);
  e.run.MsgWin.hide();
}

// The same for what the user must not miss: it stays until Enter or Esc.
void lasting_notice_over(Editor& e, const char* text) {
  ShowNoticeUntilKey(e.run.MsgWin, text);
  e.run.MsgWin.hide();
}

// A notice whose text is made of format (at most two %s) and a and b. The
// text is made here, in a frame of its own: inlined into the caller, its
// buffer would lie under a whole save on the DOS program's small stack.
__attribute__((noinline)) void notice_over(Editor& e, bool lasting, const char* format,
                                           const char* a, const char* b = "") {
  char text[240];
  std::snprintf(text, sizeof text, format, a, b);
  if (lasting)
    lasting_notice_over(e, text);
  else
    notice_over(e, text);
}

// A wait for the file's lock: while another program holds it a notice
// says so, and Esc stops the wait.
struct LockWait {
  Editor& e;
  bool shown;  // the notice stands
};

bool lock_wait_step(void* context, unsigned, const char* holder) {
  LockWait& w = *static_cast<LockWait*>(context);
  if (!w.shown) {
    char text[200];
    std::snprintf(text, sizeof text, "%.80s is in use by %.60s: waiting for it (Esc leaves)",
                  w.e.file.path, holder[0] != '\0' ? holder : "another program");
    DrawNotice(w.e.run.MsgWin, text);
    w.shown = true;
  }
  // Keys typed while the notice stands are passed over, bar Esc.
  while (bios::key_ready())
    if (GetKey() == KEY_ESC) return false;
  bios::delay_ms(kLockPollMs);
  return true;
}

// Takes the file's lock, waiting as long as the user lets it. False when
// it was not taken: said in a notice, unless the user stopped the wait.
bool lock_file(Editor& e, IniLock kind) {
  LockWait wait{e, false};
  const LockWaiter waiter{lock_wait_step, &wait};
  SaveReport report;
  const int error = LockTalvIni(e.file.handle, e.file.path, kind, &waiter, &report);
  if (wait.shown) e.run.MsgWin.hide();
  if (error == 0) return true;
  if (error != dosfile::kErrCancelled) notice_over(e, report.text);
  return false;
}

const char* table_text(const FieldSpec& f, int16_t value) {
  return f.table + (value - f.bias) * f.width;
}

void draw_value(const Editor& e, int item, int fg, int bg) {
  const ScreenState& s = e.s;
  const FieldSpec& f = kFields[item];
  const int16_t value = (e.file.ini.*f.member)[s.port];
  const int row = s.Raw + 4 + item;
  const int16_t Col = s.Col;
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

void draw_first_block(Editor& e, int16_t p) {
  ScreenState& s = e.s;
  s.port = p;
  block_origin(s, p);
  vprintat(s.Col, s.Raw + 3, 14, 1, "Port %d", p + 1);
  for (int item = 0; item < 9; ++item) {
    const FieldSpec& f = kFields[item];
    const int16_t value = (e.file.ini.*f.member)[p];
    const int row = s.Raw + 4 + item;
    if (f.shown == Shown::Table)
      vprintat(s.Col, row, 14, 1, f.first_format, table_text(f, value));
    else if (f.shown == Shown::Hex)
      vprintat(s.Col, row, 14, 1, f.first_format, static_cast<uint16_t>(value));
    else
      vprintat(s.Col, row, 14, 1, f.first_format, value);
  }
}

void draw_block(const Editor& e) {
  const ScreenState& s = e.s;
  vprintat(s.Col, s.Raw + 3, 14, 1, "Port %d", s.port + 1);
  for (int item = 0; item < 9; ++item) {
    printat(s.Col, s.Raw + 4 + item, 14, 1, kFields[item].label);
    if (item == s.PortItem)
      draw_value(e, item, 0, 7);
    else
      draw_value(e, item, 14, 1);
  }
}

void draw_prompt(const ScreenState& s) {
  vprintat(1, 25, 14, 7,
           " Port %1d %c   Press %c or %c to select, <Enter> to accept"
           "                              ",
           s.port + 1, 0xB3, 0x18, 0x19);
}

uint16_t edit_field(Editor& e) {
  const ScreenState& s = e.s;
  const FieldSpec& f = kFields[s.PortItem];
  int16_t& entry = (e.file.ini.*f.member)[s.port];
  if (f.shown == Shown::Hex) {
    cursoron();
    uint16_t word = static_cast<uint16_t>(entry);
    const uint16_t key =
        GetHex(static_cast<uint8_t>(s.Col + 11), static_cast<uint8_t>(s.Raw + 4), 4, &word);
    entry = static_cast<int16_t>(word);
    return key;
  }
  int16_t index = static_cast<int16_t>(entry - f.bias);
  const uint16_t key = SelectItem(&index, f.choices);
  entry = static_cast<int16_t>(index + f.bias);
  return key;
}

// Saves the changes; a failure is told at once, and the editor goes on
// with the edited values so that the user can mend the cause and save
// again (or, after Esc in the wait for the file's lock, save later). A
// change that does not read back as saved is named.
bool save(Editor& e) {
  LockWait wait{e, false};
  const LockWaiter waiter{lock_wait_step, &wait};
  SaveReport report;
  const int error = SaveIniFile(&e.file, &waiter, &report);
  if (wait.shown) e.run.MsgWin.hide();
  if (error == dosfile::kErrCancelled) return false;
  if (error != 0) {
    notice_over(e, false, "Save failed: %s", report.text);
    return false;
  }
  if (report.unread > 0)
    notice_over(e, false, "Saved, but not read back as saved: %s", report.text);
  return true;
}

// Hands the port's settings to the driver, and says so when it refused them.
void reset(Editor& e, int p) {
  ResetIni(p, &e.file.ini);
  const char* why = fossil::driver_last_error();
  if (why[0] != '\0') notice_over(e, why);
}

// Every way out of the editor: close the file and run the main menu.
int16_t leave(Editor& e) {
  CloseIniFile(&e.file);
  return Menu(e.run);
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

int16_t field_editing(Editor& e) {
  ScreenState& s = e.s;
  int16_t chosen = s.port;
  uint16_t key = 0;
  s.PortItem = 0;
  s.changeflag = 1;
  for (;;) {
    if (s.changeflag == 2) s.PortItem = -1;
    block_origin(s, s.port);
    draw_prompt(s);
    draw_block(e);
    if (s.changeflag == 2) {
      s.port = chosen;
      s.PortItem = 0;
      s.changeflag = 1;
      continue;
    }
    if (s.PortItem != -1) key = edit_field(e);
    s.changeflag = 0;
    if (!is_action_key(key)) continue;
    if (s.PortItem == -1) return leave(e);
    switch (key) {
      case KEY_UP:
        s.PortItem = static_cast<int16_t>(s.PortItem == 0 ? 8 : s.PortItem - 1);
        s.changeflag = 1;
        break;
      case KEY_DOWN:
        s.PortItem = static_cast<int16_t>(s.PortItem == 8 ? 0 : s.PortItem + 1);
        s.changeflag = 1;
        break;
      case KEY_F1:
      case KEY_F2:
      case KEY_F3:
      case KEY_F4:
        chosen = static_cast<int16_t>((key - KEY_F1) / 256);
        s.changeflag = 2;
        break;
      case KEY_F8:
        reset(e, s.port);
        break;
      case KEY_F9:
        if (!save(e)) break;
        cursoroff();
        s.PortItem = -1;
        break;
      case KEY_ESC:
      case KEY_F10:
        cursoroff();
        s.PortItem = -1;
        break;
      default:  // Enter stays on the field
        break;
    }
  }
}

// F8: the port whose settings go to the driver. Returns true to go back to
// the port choice, false to leave for the main menu.
bool reset_choice(Editor& e) {
  printat(1, 1, 14, 7, kResetLegend);
  for (;;) {
    const uint16_t key = GetKey();
    if (key >= KEY_F1 && key <= KEY_F4 && (key & 0xFF) == 0) {
      printat(1, 1, 14, 7, kLegend);
      reset(e, (key - KEY_F1) / 256);
      return true;
    }
    if (key == KEY_F10) break;
    if (key == KEY_ESC) return false;
  }
  printat(1, 1, 14, 7, kLegend);
  return true;
}

int16_t port_choice(Editor& e) {
  for (;;) {
    const uint16_t key = GetKey();
    switch (key) {
      case KEY_F1:
      case KEY_F2:
      case KEY_F3:
      case KEY_F4:
        e.s.port = static_cast<int16_t>((key - KEY_F1) / 256);
        return field_editing(e);
      case KEY_F8:
        if (!reset_choice(e)) return leave(e);
        break;
      case KEY_F9:
        if (save(e)) return leave(e);
        break;
      case KEY_ESC:
      case KEY_F10:
        return leave(e);
      default:
        break;
    }
  }
}

void notice_for(Editor& e, const char* what, const char* path, int error) {
  char reason[80];
  char text[200];
  std::snprintf(text, sizeof text, "%s %.100s: %.70s", what, path,
                FileErrorText(error, path, reason, sizeof reason));
  ShowNotice(e.run.MsgWin, text);
}

// Puts the file back after an interrupted save and gives a file without a
// valid MAXPORT line the default text (its former contents kept in a
// numbered file). Needs the file's lock to itself, which it takes in place
// of the shared one the caller holds. False when the file cannot be edited.
// A frame of its own, used only when the file needs it (the DOS program's
// stack is small).
__attribute__((noinline)) bool repair_file(Editor& e) {
  const int handle = e.file.handle;
  const char* path = e.file.path;
  SaveReport report;
  UnlockTalvIni(handle);
  if (!lock_file(e, IniLock::Exclusive)) return false;
  switch (RecoverTalvIni(handle, path, &report)) {
    case kRecovered:
      lasting_notice_over(
          e, "A save was interrupted: TALVORN.INI put back from TALVORN.$$$, now TALVORN.BAK");
      break;
    case kRecoverFailed:
      notice_over(e, true, "A save was interrupted: %s", report.text);
      return false;
    case kCopyDistrusted:
      // Shown as it is; every save says the same until it is removed.
      lasting_notice_over(e, report.text);
      break;
    default:
      break;
  }
  int error = 0;
  const int max_port = FindMaxPort(handle, &error);
  if (max_port >= 0) return true;
  if (max_port == kIniUnreadable) {
    notice_for(e, "Cannot read", path, error);
    return false;
  }
  if (ReplaceTalvIni(handle, path, &report) != 0) {
    notice_over(e, false, "%.60s has no valid MAXPORT line; no default text: %.100s", path,
                report.text);
    return false;
  }
  if (report.text[0] != '\0')
    notice_over(e, true, "%.60s had no valid MAXPORT line: its contents are kept in %.100s", path,
                report.text);
  return true;
}

// Makes the open file fit to edit and reads it, under its lock: an editor
// opened while another program saves waits for that save to end (and so
// never takes its copy for one that an interrupted save left). False when
// it cannot be edited. A frame of its own: inlined, what the repairs need
// would stay on the DOS program's small stack under all the editing.
__attribute__((noinline)) bool prepare_file(Editor& e) {
  const int handle = e.file.handle;
  if (!lock_file(e, IniLock::Shared)) return false;
  int error = 0;
  const int max_port = FindMaxPort(handle, &error);
  bool fit = true;
  if (FindLeftCopy(handle, e.file.path, nullptr) != kRecoverNothing || max_port == kIniNoMaxPort) {
    fit = repair_file(e);
  } else if (max_port == kIniUnreadable) {
    notice_for(e, "Cannot read", e.file.path, error);
    fit = false;
  }
  if (fit) ReadIniFile(&e.file);
  UnlockTalvIni(handle);
  return fit;
}

// The file is open: read it and edit it.
int16_t edit_file(Editor& e) {
  cursoroff();
  if (!prepare_file(e)) return leave(e);
  ReadIniFile(&e.file);
  for (int16_t p = 0; p < e.file.ini.MaxPort; ++p) draw_first_block(e, p);
  return port_choice(e);
}

// TALVORN.INI is not in the current directory: ask where it is, open it
// there or create it with the default text, and edit it.
int16_t path_prompt(Editor& e) {
  Twindow& MsgWin = e.run.MsgWin;
  char* typed = e.run.typed_dir;
  cursoron();
  MsgWin.init(5, 10, 75, 14, 14, 4, 1, 0, 1);
  MsgWin.setborder(0);
  MsgWin.show();
  MsgWin.wprintat(4, 2, 15, 4, "TALVORN.INI path = ");
  printat(28, 12, 14, 4, typed);
  const uint16_t key = GetStr(27, 11, Session::kDirChars, typed);
  MsgWin.hide();
  cursoroff();
  if (key != KEY_ENTER) return Menu(e.run);

  if (PathName(typed, kIniName, e.file.path, sizeof e.file.path) != 0) {
    notice_for(e, "Cannot open", typed, ENAMETOOLONG);
    return Menu(e.run);
  }
  const int error = OpenIniFile(&e.file);
  if (error == 0) return edit_file(e);
  if (error != ENOENT) {
    notice_for(e, "Cannot open", e.file.path, error);
    return Menu(e.run);
  }
  const int created = CreateIniFile(&e.file);
  if (created != 0) {
    notice_for(e, "Cannot create", e.file.path, created);
    return Menu(e.run);
  }
  return edit_file(e);
}

}  // namespace

int16_t Edit_INI(Session& run) {
  clear(' ', 14, 1);
  printat(1, 1, 14, 7, kLegend);
  printc(2, 3, 1, kTitle);
  IniFile& file = run.file;
  file = IniFile{};  // nothing of an earlier visit carries over
  Editor e{run, run.screen, file};
  e.s = ScreenState{};  // nothing of an earlier screen carries over
  std::snprintf(file.path, sizeof file.path, "%s", kIniName);
  const int error = OpenIniFile(&file);
  if (error == 0) return edit_file(e);
  if (error == ENOENT) return path_prompt(e);
  // There, but not a file that can be edited (a directory, a device): say
  // so instead of asking for another directory.
  notice_for(e, "Cannot open", file.path, error);
  return Menu(run);
}
