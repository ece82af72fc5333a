#include "platform/term/termkeys.h"

#include <cstring>

#include "platform/pc/keymap.h"

namespace termkeys {

// Keypad keys come as the codes function 00h gives with NumLock on: the
// keypad scan code with the character. Cursor keys of the keypad without
// NumLock (ka1 ... kc3) are the cursor keys.
const CapKey kCapKeys[] = {
    {"kf1", keycode::kF1},         {"kf2", keycode::kF2},         {"kf3", keycode::kF3},
    {"kf4", keycode::kF4},         {"kf5", keycode::kF5},         {"kf6", keycode::kF6},
    {"kf7", keycode::kF7},         {"kf8", keycode::kF8},         {"kf9", keycode::kF9},
    {"kf10", keycode::kF10},       {"kcuu1", keycode::kUp},       {"kcud1", keycode::kDown},
    {"kcub1", keycode::kLeft},     {"kcuf1", keycode::kRight},    {"khome", keycode::kHome},
    {"kend", keycode::kEnd},       {"kpp", keycode::kPageUp},     {"knp", keycode::kPageDown},
    {"kich1", keycode::kInsert},   {"kdch1", keycode::kDelete},   {"kbs", keycode::kBackspace},
    {"kent", keycode::kEnter},     {"kcbt", keycode::kBackTab},   {"ka1", keycode::kHome},
    {"ka3", keycode::kPageUp},     {"kc1", keycode::kEnd},        {"kc3", keycode::kPageDown},
    {"kpADD", keycode::kPadPlus},  {"kpSUB", keycode::kPadMinus}, {"kpMUL", keycode::kPadStar},
    {"kpDIV", keycode::kPadSlash}, {"kpDOT", keycode::kPadDot},   {"kpZRO", keycode::kPadDigit[0]},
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
    {'p', keycode::kPadDigit[0]}, {'q', keycode::kPadDigit[1]}, {'r', keycode::kPadDigit[2]},
    {'s', keycode::kPadDigit[3]}, {'t', keycode::kPadDigit[4]}, {'u', keycode::kPadDigit[5]},
    {'v', keycode::kPadDigit[6]}, {'w', keycode::kPadDigit[7]}, {'x', keycode::kPadDigit[8]},
    {'y', keycode::kPadDigit[9]}, {'n', keycode::kPadDot},      {'k', keycode::kPadPlus},
    {'m', keycode::kPadMinus},    {'j', keycode::kPadStar},     {'o', keycode::kPadSlash},
    {'M', keycode::kEnter},       {'X', keycode::kEquals},
};

// A key's codes alone and with Shift, Ctrl or Alt, as function 00h gives
// them; 0 where function 00h has no code for the combination.
struct Codes {
  uint16_t plain, shift, ctrl, alt;
};

constexpr Codes function_key(int n) {
  const uint16_t step = static_cast<uint16_t>((n - 1) << 8);
  return {static_cast<uint16_t>(keycode::kF1 + step),
          static_cast<uint16_t>(keycode::kShiftF1 + step),
          static_cast<uint16_t>(keycode::kCtrlF1 + step),
          static_cast<uint16_t>(keycode::kAltF1 + step)};
}

constexpr Codes kUp = {keycode::kUp, keycode::kUp, 0, 0};
constexpr Codes kDown = {keycode::kDown, keycode::kDown, 0, 0};
constexpr Codes kRight = {keycode::kRight, keycode::kRight, keycode::kCtrlRight, 0};
constexpr Codes kLeft = {keycode::kLeft, keycode::kLeft, keycode::kCtrlLeft, 0};
constexpr Codes kHome = {keycode::kHome, keycode::kHome, keycode::kCtrlHome, 0};
constexpr Codes kEnd = {keycode::kEnd, keycode::kEnd, keycode::kCtrlEnd, 0};
constexpr Codes kPageUp = {keycode::kPageUp, keycode::kPageUp, keycode::kCtrlPageUp, 0};
constexpr Codes kPageDown = {keycode::kPageDown, keycode::kPageDown, keycode::kCtrlPageDown, 0};
constexpr Codes kInsert = {keycode::kInsert, keycode::kInsert, 0, 0};
constexpr Codes kDelete = {keycode::kDelete, keycode::kDelete, 0, 0};
constexpr Codes kNone = {0, 0, 0, 0};

// Keys named by the final byte of ESC [ 1 ; m X and ESC O m X (cursor
// keys in both modes, F1-F4 as VT100 and xterm send them).
struct FinalKey {
  char final;
  Codes codes;
};
constexpr FinalKey kFinalKeys[] = {
    {'A', kUp},
    {'B', kDown},
    {'C', kRight},
    {'D', kLeft},
    {'H', kHome},
    {'F', kEnd},
    {'P', function_key(1)},
    {'Q', function_key(2)},
    {'R', function_key(3)},
    {'S', function_key(4)},
};

// Keys of ESC [ n ~ and ESC [ n ; m ~ by n. F11 and F12 (23, 24) have no
// code through function 00h.
struct TildeKey {
  int number;
  Codes codes;
};
constexpr TildeKey kTildeKeys[] = {
    {1, kHome},
    {2, kInsert},
    {3, kDelete},
    {4, kEnd},
    {5, kPageUp},
    {6, kPageDown},
    {7, kHome},
    {8, kEnd},
    {11, function_key(1)},
    {12, function_key(2)},
    {13, function_key(3)},
    {14, function_key(4)},
    {15, function_key(5)},
    {17, function_key(6)},
    {18, function_key(7)},
    {19, function_key(8)},
    {20, function_key(9)},
    {21, function_key(10)},
    {23, kNone},
    {24, kNone},
};

constexpr uint16_t kBackTab = keycode::kBackTab;  // ESC [ Z
constexpr int kMaxParameter = 9999;

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta). As on
// the PC, Alt outweighs Ctrl and Ctrl outweighs Shift.
uint16_t with_modifier(const Codes& c, int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  if (bits & (2 | 8)) return c.alt;
  if (bits & 4) return c.ctrl;
  if (bits & 1) return c.shift;
  return c.plain;
}

const Codes* final_key(char32_t ch) {
  for (const FinalKey& k : kFinalKeys)
    if (ch == static_cast<char32_t>(k.final)) return &k.codes;
  return nullptr;
}

bool csi_parameter(char32_t ch) {
  return ch >= 0x20 && ch <= 0x3F;
}
bool csi_final(char32_t ch) {
  return ch >= 0x40 && ch <= 0x7E;
}
bool digit(char32_t ch) {
  return ch >= '0' && ch <= '9';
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

int esc_delay_ms(const char* env) {
  if (env == nullptr || *env == '\0') return kDefaultEscDelayMs;
  int ms = 0;
  for (const char* p = env; *p != '\0'; ++p) {
    if (!digit(static_cast<unsigned char>(*p))) return kDefaultEscDelayMs;
    ms = ms * 10 + (*p - '0');
    if (ms > kMaxEscDelayMs) return kDefaultEscDelayMs;
  }
  return ms;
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

bool Decoder::take_redraw() {
  const bool was = redraw_;
  redraw_ = false;
  return was;
}

void Decoder::clear() {
  state_ = State::Idle;
  count_ = 0;
}

int Decoder::wait_ms() const {
  switch (state_) {
    case State::Idle:
      return -1;
    case State::Escape:
      return 0;
    default:
      return sequence_ms_;
  }
}

void Decoder::feed_idle(char32_t ch) {
  if (ch == 0x1B) {
    state_ = State::Escape;
    return;
  }
  if (ch == kRedrawChar) {
    redraw_ = true;
    return;
  }
  emit(char_key(ch));
}

void Decoder::feed_csi(char32_t ch) {
  if (csi_parameter(ch)) {
    if (digit(ch) && param_count_ <= 2) {
      if (param_count_ == 0) param_count_ = 1;
      int& p = params_[param_count_ - 1];
      p = p * 10 + static_cast<int>(ch - '0');
      if (p > kMaxParameter) p = kMaxParameter;
    } else if (ch == ';') {
      if (param_count_ == 0) param_count_ = 1;
      if (++param_count_ > 2) odd_ = true;
    } else {
      odd_ = true;
    }
    return;
  }
  const bool first = param_count_ == 0 && !odd_;
  state_ = State::Idle;
  if (!csi_final(ch)) {
    // Broken off by a control or a non-ASCII byte, which counts itself.
    feed_idle(ch);
    return;
  }
  if (ch == '[' && first) {
    state_ = State::Linux;
    return;
  }
  // ESC [ M starts a mouse report of three more bytes, any values.
  if (ch == 'M' && first) {
    state_ = State::Mouse;
    mouse_bytes_ = 3;
    return;
  }
  if (odd_) return;
  const int modifier = param_count_ == 2 ? params_[1] : 1;
  if (ch == '~') {
    for (const TildeKey& k : kTildeKeys)
      if (k.number == params_[0]) emit(with_modifier(k.codes, modifier));
    return;
  }
  if (ch == 'Z' && first) {
    emit(kBackTab);
    return;
  }
  // ESC [ A with no parameters, or ESC [ 1 ; m A.
  const Codes* key = final_key(ch);
  if (key != nullptr && (first || params_[0] == 1)) emit(with_modifier(*key, modifier));
}

void Decoder::feed_ss3(char32_t ch) {
  // ESC O m P: some terminals put the modifier here.
  if (digit(ch) || ch == ';') {
    feed_csi(ch);
    return;
  }
  const bool plain = param_count_ == 0 && !odd_;
  state_ = State::Idle;
  if (!csi_final(ch)) {
    feed_idle(ch);
    return;
  }
  if (odd_) return;
  const Codes* key = final_key(ch);
  if (key != nullptr) {
    emit(with_modifier(*key, param_count_ > 0 ? params_[param_count_ - 1] : 1));
    return;
  }
  if (!plain) return;
  for (const Ss3Key& k : kKeypad)
    if (ch == static_cast<char32_t>(k.final)) {
      emit(k.code);
      return;
    }
}

void Decoder::feed_char(char32_t ch) {
  switch (state_) {
    case State::Idle:
      feed_idle(ch);
      return;
    case State::Escape:
      params_[0] = params_[1] = 0;
      param_count_ = 0;
      odd_ = false;
      // "[" and "O" start a sequence; a digit is Alt+digit, which stands
      // for F1 to F10 (Alt+0 F10). Anything else after Esc is the next key
      // typed ahead, and the Esc counts on its own.
      if (ch == '[') {
        state_ = State::Csi;
      } else if (ch == 'O') {
        state_ = State::Ss3;
      } else if (digit(ch)) {
        state_ = State::Idle;
        emit(function_key(ch == '0' ? 10 : static_cast<int>(ch - '0')).plain);
      } else {
        emit(kEsc);
        state_ = State::Idle;
        feed_idle(ch);
      }
      return;
    case State::Csi:
      feed_csi(ch);
      return;
    case State::Ss3:
      feed_ss3(ch);
      return;
    case State::Linux:
      // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
      state_ = State::Idle;
      if (ch >= 'A' && ch <= 'E')
        emit(function_key(static_cast<int>(ch - 'A') + 1).plain);
      else if (!csi_final(ch))
        feed_idle(ch);
      return;
    case State::Mouse:
      if (--mouse_bytes_ == 0) state_ = State::Idle;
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
  if (state_ == State::Ss3 && param_count_ == 0 && !odd_) {
    emit(kEsc);
    emit(char_key('O'));
  }
  state_ = State::Idle;
}

}  // namespace termkeys
