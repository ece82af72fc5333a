// The port status screen: which ports the driver has open, their DTR and
// RTS lines, and switching both lines of one chosen port.
#include "app/display_tables.h"
#include "app/notice.h"
#include "app/talvtool.h"
#include "driver/fossil.h"
#include "platform/driver_error.h"
#include "screen/field.h"
#include "screen/general.h"

namespace {

void block_origin(ScreenState& s, int16_t p) {
  s.Col = static_cast<int16_t>((p % 2) * 40 + ((p + 1) % 2) * 12 + 5);
  s.Raw = static_cast<int16_t>((p / 2) * 11);
}

void draw_lines(const ScreenState& s, const PortRegister& reg) {
  vprintat(s.Col, s.Raw + 4, 14, 1, " Port %d", s.port + 1);
  printat(s.Col, s.Raw + 6, 14, 1, "    DTR : ");
  if (s.PortItem == 0)
    vprintat(s.Col + 10, s.Raw + 6, 0, 7, "%s", OnOffStr[reg.Dtr & 1]);
  else
    vprintat(s.Col + 10, s.Raw + 6, 14, 1, "%s", OnOffStr[reg.Dtr & 1]);
  printat(s.Col, s.Raw + 8, 14, 1, "    RTS : ");
  if (s.PortItem == 1)
    vprintat(s.Col + 10, s.Raw + 8, 0, 7, "%s", OnOffStr[reg.Rts & 1]);
  else
    vprintat(s.Col + 10, s.Raw + 8, 14, 1, "%s", OnOffStr[reg.Rts & 1]);
}

}  // namespace

int16_t Set_TALV(Session& run) {
  ScreenState& s = run.screen;
  s = ScreenState{};  // nothing of an earlier screen carries over
  PortRegister Register[8] = {};
  uint8_t Flag[8] = {};
  clear(' ', 14, 1);
  cursoroff();
  for (int16_t p = 0; p < 4; ++p) {
    s.port = p;
    Flag[p] = 0;
    block_origin(s, p);
    if (GetPortRegister(p, &Register[p]) != 0) {
      Flag[p] = 1;
      vprintat(s.Col, s.Raw + 4, 14, 1, " Port %d does not opened", p + 1);
    } else {
      vprintat(s.Col, s.Raw + 4, 14, 1, " Port %d", p + 1);
      vprintat(s.Col, s.Raw + 6, 14, 1, "    DTR : %s", OnOffStr[Register[p].Dtr & 1]);
      vprintat(s.Col, s.Raw + 8, 14, 1, "    RTS : %s", OnOffStr[Register[p].Rts & 1]);
    }
  }
  // No port answered and the driver tells why (its state file is broken):
  // the driver-missing notice with that reason, then the main menu.
  const char* why = fossil::driver_last_error();
  if (Flag[0] && Flag[1] && Flag[2] && Flag[3] && why[0] != '\0') {
    ShowNotice(run.MsgWin, why);
    return 0;
  }
  printc(2, 3, 1, "     TALVORN Port Status     ");
  printat(1, 1, 14, 7,
          " F1[Port 1] F2[Port 2] F3[Port 3] F4[Port 4]                                    ");

  for (;;) {
    const uint16_t key = GetKey();
    if (key == KEY_ESC) return Menu(run);
    if (key == KEY_F1 || key == KEY_F2 || key == KEY_F3 || key == KEY_F4) {
      s.port = static_cast<int16_t>((key - KEY_F1) / 256);
      break;
    }
  }

  s.PortItem = 0;
  block_origin(s, s.port);
  PortRegister& reg = Register[s.port];
  // The lines as the driver has them: as read on entry, then as last
  // switched.
  PortRegister driver_has = reg;
  for (;;) {
    uint16_t key;
    if (Flag[s.port] == 0) {
      draw_lines(s, reg);
      key = SelectItem(s.PortItem == 0 ? &reg.Dtr : &reg.Rts, 2);
    } else {
      key = GetKey();
    }
    switch (key) {
      case KEY_ENTER: {
        // 1: the port is not open (any more), and nothing was written.
        const bool refused = SetPortRegister(s.port, &reg) == 1;
        // A driver that could not switch the lines says why; the user must
        // not take the lines for switched.
        const char* why = fossil::driver_last_error();
        const bool failed = refused || why[0] != '\0';
        if (why[0] != '\0') {
          ShowNotice(run.MsgWin, why);
          run.MsgWin.hide();
        }
        // After a failure the block shows the lines as the driver has
        // them: read back where it answers, else as they were before.
        if (failed && GetPortRegister(s.port, &reg) != 0) reg = driver_has;
        driver_has = reg;
        break;
      }
      case KEY_UP:
      case KEY_DOWN:
        s.PortItem = static_cast<int16_t>(s.PortItem == 0 ? 1 : 0);
        break;
      case KEY_ESC:
        cursoroff();
        s.PortItem = -1;
        if (Flag[s.port] == 0) draw_lines(s, reg);
        return Menu(run);
      default:
        break;
    }
  }
}
