// The program's notice: a red box in MsgWin with one blinking line (a long
// text takes up to three). The driver-missing notice and the file notices
// share it.
#pragma once

class Twindow;

// Shown for three seconds; keys typed meanwhile stay queued.
void ShowNotice(Twindow& MsgWin, const char* text);

// For what the user must not miss (a file replaced or put back): shown
// until Enter or Esc; other keys are passed over.
void ShowNoticeUntilKey(Twindow& MsgWin, const char* text);

// Drawn and left standing: the caller goes on and hides MsgWin itself.
void DrawNotice(Twindow& MsgWin, const char* text);
