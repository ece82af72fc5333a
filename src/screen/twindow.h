// Twindow: a framed rectangle that saves what it covers and puts it back.
#pragma once
#include <cstdint>

class Mcursor;

class Twindow {
 public:
  // The window hides mouse's pointer while it draws and shows it again.
  explicit Twindow(Mcursor& mouse) : mouse(&mouse) {}
  ~Twindow();
  Twindow(const Twindow&) = delete;
  Twindow& operator=(const Twindow&) = delete;

  void init(int16_t x, int16_t y, int16_t x1, int16_t y1, int16_t fgd, int16_t bgd, int16_t shad,
            int16_t shadcolor, int16_t shaddirection);
  void setborder(int16_t style);
  void show();
  void hide();
  void wprintat(int16_t cx, int16_t cy, int16_t fg, int16_t bg, const char* text);
  void wprintc(int16_t cy, int16_t fg, int16_t bg, const char* text);

  // Further operations, which the program does not call: defined in the
  // kit library (screen/kit).
  void zoom();
  void title(const char* text);
  void divider(int16_t orientation, int16_t style, int16_t position);
  int16_t hit();
  void cfgd(int16_t fg);
  void cbgd(int16_t bg);
  int16_t getfgd() const { return fgd; }
  int16_t getbgd() const { return bgd; }
  int16_t getborder() const { return bordertype; }
  int16_t isshown() const { return shown; }
  int16_t getsize() const { return size; }

 private:
  void border();
  void fill();
  int16_t istitle() const { return existtitle; }
  void elim();
  // The covered rectangle: the frame widened by the shadow.
  void covered(int& left, int& top, int& right, int& bottom) const;
  void obtain_buffer();
  void save_covered();
  void restore_covered();

  Mcursor* mouse;
  int16_t x = 0, y = 0, x1 = 0, y1 = 0;
  int16_t fgd = 0, bgd = 0;
  int16_t shad = 0, shadcolor = 0, shaddirection = 0;
  int16_t size = 0;
  char id[15] = {};
  int16_t existtitle = 0;
  int16_t bordertype = 0;
  int16_t shown = 0;
  uint8_t* save = nullptr;
  int16_t savesize = 0;  // bytes held in save
};
