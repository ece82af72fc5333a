// The program's notice: a red box in MsgWin with one blinking line (a long
// text takes up to three), shown for three seconds. The driver-missing
// notice and the file notices share it.
#pragma once

class Twindow;

void ShowNotice(Twindow& MsgWin, const char* text);
