// The port status screen: which ports the driver has open, their DTR and
// RTS lines, and switching both lines of one chosen port.
#include "app/display_tables.h"
#include "app/notice.h"
#include "app/screen_state.h"
#include "app/talvtool.h"
#include "driver/fossil.h"
#include "platform/driver_error.h"
#include "screen/field.h"
#include "screen/general.h"

namespace {

void block_origin(int16_t p) {
  Col = static_cast<int16_t>((p % 2) * 40 + ((p + 1) % 2) * 12 + 5);
  Raw = static_cast<int16_t>((p / 2) * 11);
}

void draw_lines(const PortRegister& reg) {
  vprintat(Col, Raw + 4, 14, 1, " Port %d", port + 1);
  printat(Col, Raw + 6, 14, 1, "    DTR : ");
  if (PortItem == 0)
    vprintat(Col + 10, Raw + 6, 0, 7, "%s", OnOffStr[reg.Dtr & 1]);
  else
    vprintat(Col + 10, Raw + 6, 14, 1, "%s", OnOffStr[reg.Dtr & 1]);
  printat(Col, Raw + 8, 14, 1, "    RTS : ");
  if (PortItem == 1)
    vprintat(Col + 10, Raw + 8, 0, 7, "%s", OnOffStr[reg.Rts & 1]);
  else
    vprintat(Col + 10, Raw + 8, 14, 1, "%s", OnOffStr[reg.Rts & 1]);
}

}  // namespace

int16_t Set_TALV() {
  PortRegister Register[8] = {};
  uint8_t Flag[8] = {};
  clear(' ', 14, 1);
  cursoroff();
  for (int16_t p = 0; p < 4; ++p) {
    port = p;
    Flag[p] = 0;
    block_origin(p);
    if (GetPortRegister(p, &Register[p]) != 0) {
      Flag[p] = 1;
      vprintat(Col, Raw + 4, 14, 1, " Port %d does not opened", p + 1);
    } else {
      vprintat(Col, Raw + 4, 14, 1, " Port %d", p + 1);
      vprintat(Col, Raw + 6, 14, 1, "    DTR : %s", OnOffStr[Register[p].Dtr & 1]);
      vprintat(Col, Raw + 8, 14, 1, "    RTS : %s", OnOffStr[Register[p].Rts & 1]);
    }
  }
  // No port answered and the driver tells why (its state file is broken):
  // the driver-missing notice with that reason, then the main menu.
  const char* why = fossil::driver_last_error();
  if (Flag[0] && Flag[1] && Flag[2] && Flag[3] && why[0] != '\0') {
    ShowNotice(why);
    return 0;
  }
  printc(2, 3, 1, "     TALVORN Port Status     ");
  printat(1, 1, 14, 7,
          " F1[Port 1] F2[Port 2] F3[Port 3] F4[Port 4]                                    ");

  for (;;) {
    const uint16_t key = GetKey();
    if (key == KEY_ESC) return Menu();
    if (key == KEY_F1 || key == KEY_F2 || key == KEY_F3 || key == KEY_F4) {
      port = static_cast<int16_t>((key - KEY_F1) / 256);
      break;
    }
  }

  PortItem = 0;
  block_origin(port);
  PortRegister& reg = Register[port];
  for (;;) {
    uint16_t key;
    if (Flag[port] == 0) {
      draw_lines(reg);
      key = SelectItem(PortItem == 0 ? &reg.Dtr : &reg.Rts, 2);
    } else {
      key = GetKey();
    }
    switch (key) {
      case KEY_ENTER: {
        SetPortRegister(port, &reg);
        // A driver that could not switch the lines says why; the user must
        // not take the lines for switched.
        const char* why = fossil::driver_last_error();
        if (why[0] != '\0') {
          ShowNotice(why);
          MsgWin.hide();
        }
        break;
      }
      case KEY_UP:
      case KEY_DOWN:
        PortItem = static_cast<int16_t>(PortItem == 0 ? 1 : 0);
        break;
      case KEY_ESC:
        cursoroff();
        PortItem = -1;
        if (Flag[port] == 0) draw_lines(reg);
        return Menu();
      default:
        break;
    }
  }
}
