// Mcursor: the mouse pointer over the mouse driver (software interrupt 33h).
#pragma once
#include <cstdint>

class Mcursor {
 public:
  Mcursor() = default;
  ~Mcursor();
  Mcursor(const Mcursor&) = delete;
  Mcursor& operator=(const Mcursor&) = delete;

  // Resets the driver and leaves the pointer disabled; returns the driver's
  // reset status (-1 when a driver is installed, 0 when not).
  int16_t init();
  void show();
  void hide();
  void mouse_interrupt();
  void unarm();
  void ClearHandler();

  // The input side, which the program does not use: defined in the kit
  // library (screen/kit).
  void arm();
  void InstallHandler(uint16_t mask, void (*handler)());
  int16_t LBDCLK();
  void get_status();
  int16_t LBP();
  int16_t RBP();
  int16_t mousex();
  int16_t mousey();
  int16_t mx();
  int16_t my();
  void position(int16_t x, int16_t y);
  void set_hor_bounds(int16_t min, int16_t max);
  void set_ver_bounds(int16_t min, int16_t max);
  void conditional_off(int16_t left, int16_t top, int16_t right, int16_t bottom);

  int16_t shown = 0;              // 1 while the driver displays the pointer
  int16_t current = 0;            // kept for the record's layout; nothing uses it
  int16_t xpos = 0, ypos = 0;     // position from the last status read, driver units
  int16_t m1 = 0, m2 = 0;         // AX and BX of a driver call, in and out
  int16_t m3 = 0, m4 = 0;         // CX and DX of a driver call, in and out
  int16_t button = 0;             // buttons from the last status read: bit 0 left, 1 right
  int16_t count = 0;              // set by init, read by nothing
  int16_t disabled = 0;           // 1 while the pointer may not be shown
  int16_t handler_installed = 0;  // 1 while an event handler is registered
  uint16_t eventMask = 0;         // the mask the handler was registered with
  int32_t thistick = 0;           // tick count of the latest left-button press
  int32_t previoustick = 0;       // tick count of the press before it
  int16_t doubleclicked = 0;      // 1 when those two presses came under 10 ticks apart
  int16_t m5 = 0, m6 = 0;         // SI and DI of a driver call (the region of function 10h)
  void (*mhandler)() = nullptr;   // ES:DX of a driver call (the handler of function 14h)
};
