// Mcursor: the mouse pointer over the mouse driver (software interrupt 33h).
#pragma once
#include <cstdint>

class Mcursor {
 public:
  constexpr Mcursor() {}  // a global instance is zero-filled at load
  ~Mcursor();

  int16_t init();
  void show();
  void hide();
  void mouse_interrupt();
  void unarm();
  void ClearHandler();

  // Input side, not used by the program itself.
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

  int16_t shown = 0;
  int16_t current = 0;
  int16_t xpos = 0, ypos = 0;
  int16_t m1 = 0, m2 = 0, m3 = 0, m4 = 0;
  int16_t button = 0;
  int16_t count = 0;
  int16_t disabled = 0;
  int16_t handler_installed = 0;
  uint16_t eventMask = 0;
  int32_t thistick = 0;
  int32_t previoustick = 0;
  int16_t doubleclicked = 0;
  // The region registers (SI, DI) and handler of the last driver call.
  int16_t m5 = 0, m6 = 0;
  void (*mhandler)() = nullptr;
};

void MouseHandler();

extern int16_t mouse_initialized;
extern int16_t _MX, _MY;
extern Mcursor the_mouse;
