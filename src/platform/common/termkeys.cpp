#include "platform/common/termkeys.h"

#include <cstring>

#include "platform/common/keymap.h"

namespace termkeys {

// Keypad keys come as the codes function 00h gives with NumLock on: the
// keypad scan code with the character. Cursor keys of the keypad without
// NumLock (ka1 ... kc3) are the cursor keys.
const CapKey kCapKeys[] = {
    {"kf1", 0x3B00},   {"kf2", 0x3C00},   {"kf3", 0x3D00},   {"kf4", 0x3E00},   {"kf5", 0x3F00},
    {"kf6", 0x4000},   {"kf7", 0x4100},   {"kf8", 0x4200},   {"kf9", 0x4300},   {"kf10", 0x4400},
    {"kcuu1", 0x4800}, {"kcud1", 0x5000}, {"kcub1", 0x4B00}, {"kcuf1", 0x4D00}, {"khome", 0x4700},
    {"kend", 0x4F00},  {"kpp", 0x4900},   {"knp", 0x5100},   {"kich1", 0x5200}, {"kdch1", 0x5300},
    {"kbs", 0x0E08},   {"kent", 0x1C0D},  {"kcbt", 0x0F00},  {"ka1", 0x4700},   {"ka3", 0x4900},
    {"kc1", 0x4F00},   {"kc3", 0x5100},   {"kpADD", 0x4E2B}, {"kpSUB", 0x4A2D}, {"kpMUL", 0x372A},
    {"kpDIV", 0x352F}, {"kpDOT", 0x532E}, {"kpZRO", 0x5230},
};
const std::size_t kCapKeyCount = sizeof kCapKeys / sizeof kCapKeys[0];

namespace {

// Keys of the numeric keypad in application mode (ESC O and a letter) as
// a terminal sends them when terminfo does not list them.
struct Ss3Key {
  char final;
  uint16_t code;
};
constexpr Ss3Key kKeypad[] = {
    {'p', 0x5230}, {'q', 0x4F31}, {'r', 0x5032}, {'s', 0x5133}, {'t', 0x4B34}, {'u', 0x4C35},
    {'v', 0x4D36}, {'w', 0x4737}, {'x', 0x4838}, {'y', 0x4939}, {'n', 0x532E}, {'k', 0x4E2B},
    {'m', 0x4A2D}, {'j', 0x372A}, {'o', 0x352F}, {'M', 0x1C0D}, {'X', 0x0D3D},
};

bool csi_parameter(char32_t ch) {
  return ch >= 0x20 && ch <= 0x3F;
}
bool csi_final(char32_t ch) {
  return ch >= 0x40 && ch <= 0x7E;
}

}  // namespace

uint16_t cap_key(const char* cap) {
  for (const CapKey& k : kCapKeys)
    if (std::strcmp(k.cap, cap) == 0) return k.code;
  return 0;
}

uint16_t char_key(char32_t ch) {
  if (ch >= 0x80) return 0;
  return keymap::ascii_key(static_cast<unsigned char>(ch));
}

void Decoder::emit(uint16_t code) {
  if (code != 0 && count_ < 4) out_[count_++] = code;
}

bool Decoder::pop(uint16_t& code) {
  if (count_ == 0) return false;
  code = out_[0];
  for (int i = 1; i < count_; ++i) out_[i - 1] = out_[i];
  --count_;
  return true;
}

int Decoder::wait_ms() const {
  switch (state_) {
    case State::Idle:
      return -1;
    case State::Escape:
      return 0;
    default:
      return kSequenceMs;
  }
}

void Decoder::feed_idle(char32_t ch) {
  if (ch == 0x1B) {
    state_ = State::Escape;
    return;
  }
  emit(char_key(ch));
}

void Decoder::feed_char(char32_t ch) {
  switch (state_) {
    case State::Idle:
      feed_idle(ch);
      return;
    case State::Escape:
      // Only "[" and "O" start a sequence; anything else after Esc is the
      // next key typed ahead, and the Esc counts on its own.
      if (ch == '[') {
        state_ = State::Csi;
        csi_bytes_ = 0;
      } else if (ch == 'O') {
        state_ = State::Ss3;
      } else {
        emit(kEsc);
        state_ = State::Idle;
        feed_idle(ch);
      }
      return;
    case State::Csi:
      // A control sequence that terminfo does not know: parameters and
      // intermediates up to the final byte are dropped together.
      if (csi_parameter(ch)) {
        ++csi_bytes_;
        return;
      }
      // ESC [ M starts a mouse report of three more bytes, any values.
      if (ch == 'M' && csi_bytes_ == 0) {
        state_ = State::Mouse;
        mouse_bytes_ = 3;
        return;
      }
      state_ = State::Idle;
      if (!csi_final(ch)) feed_idle(ch);
      return;
    case State::Mouse:
      if (--mouse_bytes_ == 0) state_ = State::Idle;
      return;
    case State::Ss3:
      state_ = State::Idle;
      for (const Ss3Key& k : kKeypad)
        if (ch == static_cast<char32_t>(k.final)) {
          emit(k.code);
          return;
        }
      if (!csi_final(ch)) feed_idle(ch);
      return;
  }
}

void Decoder::feed_key(uint16_t code) {
  if (state_ == State::Escape) emit(kEsc);
  state_ = State::Idle;
  emit(code);
}

void Decoder::expire() {
  if (state_ == State::Escape) emit(kEsc);
  // Esc and "O" typed on their own, too quickly for the sequence timer.
  if (state_ == State::Ss3) {
    emit(kEsc);
    emit(char_key('O'));
  }
  state_ = State::Idle;
}

}  // namespace termkeys
