// The driver information screen: buffers, free space and baud rate of
// ports 0 to 3 as the driver reports them, under its identification text.
#include "app/display_tables.h"
#include "app/notice.h"
#include "app/talvtool.h"
#include "driver/fossil.h"
#include "platform/driver_error.h"
#include "screen/general.h"

namespace {

void baud_line(int x, int y, int16_t code) {
  // The driver is expected to report codes 0 to 7; any other is shown as
  // its number rather than read past the end of the table.
  if (code >= 0 && code <= 7)
    vprintat(x, y, 7, 1, "              BAud Rate : %s", SpeedStr[code]);
  else
    vprintat(x, y, 7, 1, "              BAud Rate : ?%d", code);
}

}  // namespace

int16_t View_TALV(Session& run) {
  ScreenState& s = run.screen;
  s = ScreenState{};  // port 0 and the rest: nothing of an earlier screen carries over
  cursoroff();        // also when opened from the command line
  FossilInfo TalvInfo = {};
  if (GetFossilInfo(&TalvInfo) != 0) {
    // A driver that knows why it did not answer (a broken state file,
    // missing devices) says so in place of the plain notice.
    const char* why = fossil::driver_last_error();
    ShowNotice(run.MsgWin, why[0] != '\0' ? why : "FOSSIL driver does not exist");
    return 0;
  }
  clear(' ', 14, 1);
  printat(1, 1, 14, 7,
          " F1[Edit INI]  F2[View Fossil Info]  F3[Change Fossil Status]         ESC[Exit]");
  printc(2, 3, 1, "     TALVORN Information     ");
  vprintc(3, 3, 1, "%.80s", DrvIdText(TalvInfo.DrvId));
  for (int16_t p = 0; p < 4; ++p) {
    s.port = p;
    s.Col = static_cast<int16_t>((p % 2) * 40);
    s.Raw = static_cast<int16_t>((p / 2) * 9);
    const int x = s.Col + 3, y = s.Raw;
    vprintat(s.Col + 10, y + 7, 7, 1, "Port %d", p);
    vprintat(x, y + 8, 7, 1, "      Input Buffer Size : %d", TalvInfo.InBufSize[p]);
    vprintat(x, y + 9, 7, 1, " Input Free Buffer Size : %d", TalvInfo.InFreeBuf[p]);
    vprintat(x, y + 10, 7, 1, "     Output Buffer Size : %d", TalvInfo.OutBufSize[p]);
    vprintat(x, y + 11, 7, 1, "Output Free Buffer Size : %d", TalvInfo.OutFreeBuf[p]);
    baud_line(x, y + 12, TalvInfo.Baud[p]);
  }
  return ChooseScreen();
}
