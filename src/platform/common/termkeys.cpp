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

// A key's codes alone and with Shift, Ctrl or Alt, as function 00h gives
// them; 0 where function 00h has no code for the combination.
struct Codes {
  uint16_t plain, shift, ctrl, alt;
};

constexpr Codes function_key(int n) {
  const uint16_t step = static_cast<uint16_t>((n - 1) << 8);
  return {static_cast<uint16_t>(0x3B00 + step), static_cast<uint16_t>(0x5400 + step),
          static_cast<uint16_t>(0x5E00 + step), static_cast<uint16_t>(0x6800 + step)};
}

constexpr Codes kUp = {0x4800, 0x4800, 0, 0};
constexpr Codes kDown = {0x5000, 0x5000, 0, 0};
constexpr Codes kRight = {0x4D00, 0x4D00, 0x7400, 0};
constexpr Codes kLeft = {0x4B00, 0x4B00, 0x7300, 0};
constexpr Codes kHome = {0x4700, 0x4700, 0x7700, 0};
constexpr Codes kEnd = {0x4F00, 0x4F00, 0x7500, 0};
constexpr Codes kPageUp = {0x4900, 0x4900, 0x8400, 0};
constexpr Codes kPageDown = {0x5100, 0x5100, 0x7600, 0};
constexpr Codes kInsert = {0x5200, 0x5200, 0, 0};
constexpr Codes kDelete = {0x5300, 0x5300, 0, 0};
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

constexpr uint16_t kBackTab = 0x0F00;  // Shift+Tab, ESC [ Z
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
