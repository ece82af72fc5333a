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

  Mcursor* mouse;                        // whose pointer is hidden while the window draws
  int16_t x = 0, y = 0, x1 = 0, y1 = 0;  // the frame's corners, columns and rows from 1
  int16_t fgd = 0, bgd = 0;              // colours of the frame and title; bgd also the inside
  int16_t shad = 0;                      // 0 no shadow, any other value a shadow
  int16_t shadcolor = 0;                 // the attribute byte of the shadow's cells
  int16_t shaddirection = 0;             // 0 shadow to the left, else to the right
  int16_t size = 0;                      // bytes that saving the covered area takes
  char id[15] = {};                      // the title, at most 14 characters
  int16_t existtitle = 0;                // 1 when a title is set
  int16_t bordertype = 0;                // 1 double frame, any other value single
  int16_t shown = 0;                     // 1 while the window is on the screen
  uint8_t* save = nullptr;               // what the window covers, while held
  int16_t savesize = 0;                  // bytes held in save
};
