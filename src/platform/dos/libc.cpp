// The little of a C library the program needs, for the DOS build: memory
// and string routines, formatted output into a buffer, a heap for window
// save buffers, the out-of-memory handler slot and the exit-time
// destructor list.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/dos/runtime.h"

// ---- memory and strings -------------------------------------------------
//
// The block routines use the processor's string instructions (the program
// keeps ES equal to DS): a byte each step, where a loop of the compiler's
// takes several instructions a byte. They carry the file's blocks and lines.

extern "C" {

void* memcpy(void* dest, const void* src, size_t n) {
  void* d = dest;
  asm volatile("cld\n\trep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
  return dest;
}

void* memmove(void* dest, const void* src, size_t n) {
  if (dest <= src) return memcpy(dest, src, n);
  // From the end down, so that an overlapping source is read before it is
  // overwritten.
  void* d = static_cast<uint8_t*>(dest) + n - 1;
  const void* s = static_cast<const uint8_t*>(src) + n - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
  return dest;
}

void* memset(void* dest, int c, size_t n) {
  void* d = dest;
  asm volatile("cld\n\trep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
  return dest;
}

int memcmp(const void* a, const void* b, size_t n) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  for (; n--; ++x, ++y)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}

void* memchr(const void* s, int c, size_t n) {
  if (n == 0) return nullptr;
  const void* p = s;
  bool found;
  asm volatile("cld\n\trepne scasb" : "+D"(p), "+c"(n), "=@ccz"(found) : "a"(c) : "memory");
  // DI stands one past the byte that matched.
  return found ? const_cast<uint8_t*>(static_cast<const uint8_t*>(p) - 1) : nullptr;
}

size_t strlen(const char* s) {
  const void* p = s;
  size_t n = static_cast<size_t>(-1);
  asm volatile("cld\n\trepne scasb" : "+D"(p), "+c"(n) : "a"(0) : "memory");
  return static_cast<size_t>(static_cast<const char*>(p) - s) - 1;
}

char* strrchr(const char* s, int c) {
  const char* found = nullptr;
  for (;; ++s) {
    if (*s == static_cast<char>(c)) found = s;
    if (*s == '\0') return const_cast<char*>(found);
  }
}

char* strchr(const char* s, int c) {
  for (;; ++s) {
    if (*s == static_cast<char>(c)) return const_cast<char*>(s);
    if (*s == '\0') return nullptr;
  }
}

char* strcat(char* dest, const char* src) {
  char* end = dest + strlen(dest);
  while ((*end++ = *src++) != '\0') {
  }
  return dest;
}

char* strncpy(char* dest, const char* src, size_t n) {
  size_t i = 0;
  for (; i < n && src[i] != '\0'; ++i) dest[i] = src[i];
  for (; i < n; ++i) dest[i] = '\0';
  return dest;
}

int strncmp(const char* a, const char* b, size_t n) {
  for (; n--; ++a, ++b) {
    const auto x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == '\0') return 0;
  }
  return 0;
}

int strcmp(const char* a, const char* b) {
  return strncmp(a, b, static_cast<size_t>(-1));
}

// ---- formatted output ----------------------------------------------------

namespace {

struct Out {
  char* buf;
  size_t cap;
  size_t len;  // characters produced, also those that did not fit

  void put(char c) {
    if (len + 1 < cap) buf[len] = c;
    ++len;
  }
  void repeat(char c, int n) {
    while (n-- > 0) put(c);
  }
};

// One conversion's text: sign or nothing, then digits or characters.
void emit(Out& out, const char* sign, const char* body, int body_len, int width, bool left,
          bool zero, int min_digits) {
  const int sign_len = static_cast<int>(strlen(sign));
  const int zeros = min_digits > body_len ? min_digits - body_len : 0;
  int pad = width - sign_len - zeros - body_len;
  if (pad < 0) pad = 0;
  if (!left && !zero) out.repeat(' ', pad);
  for (const char* s = sign; *s; ++s) out.put(*s);
  if (!left && zero) out.repeat('0', pad);
  out.repeat('0', zeros);
  for (int i = 0; i < body_len; ++i) out.put(body[i]);
  if (left) out.repeat(' ', pad);
}

int digits_of(uint32_t v, unsigned base, bool upper, char* text) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char rev[12];
  int n = 0;
  do {
    rev[n++] = set[v % base];
    v /= base;
  } while (v != 0);
  for (int i = 0; i < n; ++i) text[i] = rev[n - 1 - i];
  return n;
}

}  // namespace

int vsnprintf(char* buf, size_t cap, const char* f, va_list ap) {
  Out out{buf, cap, 0};
  while (*f) {
    if (*f != '%') {
      out.put(*f++);
      continue;
    }
    ++f;
    bool left = false, zero = false;
    for (;; ++f) {
      if (*f == '-')
        left = true;
      else if (*f == '0')
        zero = true;
      else
        break;
    }
    int width = 0;
    if (*f == '*') {
      width = va_arg(ap, int);
      ++f;
    }
    while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    int precision = -1;
    if (*f == '.') {
      ++f;
      precision = 0;
      if (*f == '*') {
        precision = va_arg(ap, int);
        ++f;
      }
      while (*f >= '0' && *f <= '9') precision = precision * 10 + (*f++ - '0');
    }
    bool is_long = false;
    while (*f == 'l' || *f == 'h') is_long = *f++ == 'l';
    const char conv = *f ? *f++ : '\0';
    char text[12];
    switch (conv) {
      case 'd':
      case 'i': {
        const int32_t v = is_long ? va_arg(ap, long) : va_arg(ap, int);
        const uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        const int n = digits_of(mag, 10, false, text);
        emit(out, v < 0 ? "-" : "", text, n, width, left, zero && precision < 0, precision);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        const uint32_t v = is_long ? va_arg(ap, unsigned long) : va_arg(ap, unsigned);
        const int n = digits_of(v, conv == 'u' ? 10 : 16, conv == 'X', text);
        emit(out, "", text, n, width, left, zero && precision < 0, precision);
        break;
      }
      case 'c':
        text[0] = static_cast<char>(va_arg(ap, int));
        emit(out, "", text, 1, width, left, false, 0);
        break;
      case 's': {
        const char* s = va_arg(ap, const char*);
        if (s == nullptr) s = "(null)";
        int n = 0;
        while (s[n] != '\0' && (precision < 0 || n < precision)) ++n;
        emit(out, "", s, n, width, left, false, 0);
        break;
      }
      case '%':
        out.put('%');
        break;
      default:
        break;
    }
  }
  if (cap > 0) buf[out.len < cap ? out.len : cap - 1] = '\0';
  return static_cast<int>(out.len);
}

int snprintf(char* buf, size_t cap, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = vsnprintf(buf, cap, format, ap);
  va_end(ap);
  return n;
}

// ---- heap ----------------------------------------------------------------
//
// Blocks lie one after the other in the heap the link sets aside between
// the zeroed data and the stack; each begins with its size. Only the
// topmost block can grow in place or give its room back, which suits the
// program: a few window buffers that live as long as the windows.

extern "C" char __heap_start[], __heap_end[];

namespace {

uint16_t heap_top;  // offset just past the last block; 0 before the first call

uint16_t& size_of_block(void* p) {
  return reinterpret_cast<uint16_t*>(p)[-1];
}

bool room_for(uint32_t top) {
  return top <= reinterpret_cast<uintptr_t>(__heap_end);
}

}  // namespace

void* realloc(void* p, size_t n) {
  if (heap_top == 0) heap_top = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__heap_start));
  n = (n + 1) & ~static_cast<size_t>(1);
  if (p != nullptr) {
    uint16_t& size = size_of_block(p);
    if (n <= size) return p;
    const uint16_t off = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
    if (off + size == heap_top) {  // the topmost block grows in place
      if (!room_for(static_cast<uint32_t>(off) + n)) return nullptr;
      size = static_cast<uint16_t>(n);
      heap_top = static_cast<uint16_t>(off + n);
      return p;
    }
  }
  const uint32_t start = static_cast<uint32_t>(heap_top) + 2;
  if (!room_for(start + n)) return nullptr;
  void* block = reinterpret_cast<void*>(static_cast<uintptr_t>(start));
  size_of_block(block) = static_cast<uint16_t>(n);
  heap_top = static_cast<uint16_t>(start + n);
  if (p != nullptr) {
    memcpy(block, p, size_of_block(p));
    free(p);
  }
  return block;
}

void free(void* p) {
  if (p == nullptr) return;
  const uint16_t off = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
  if (off + size_of_block(p) == heap_top) heap_top = static_cast<uint16_t>(off - 2);
}

// ---- C++ runtime ------------------------------------------------------------

// Destructors of global objects, run in reverse order at exit.
namespace {
constexpr int kAtExit = 16;
struct AtExit {
  void (*fn)(void*);
  void* arg;
};
AtExit at_exit[kAtExit];
int at_exit_count;
}  // namespace

void* __dso_handle;

int __cxa_atexit(void (*fn)(void*), void* arg, void*) {
  if (at_exit_count == kAtExit) return -1;
  at_exit[at_exit_count++] = {fn, arg};
  return 0;
}

void __cxa_pure_virtual() {
  runtime::finish(3);
}

}  // extern "C"

namespace runtime {

void run_destructors() {
  while (at_exit_count > 0) {
    const AtExit& e = at_exit[--at_exit_count];
    e.fn(e.arg);
  }
}

}  // namespace runtime

namespace std {

namespace {
new_handler g_new_handler;
}

new_handler set_new_handler(new_handler handler) noexcept {
  const new_handler old = g_new_handler;
  g_new_handler = handler;
  return old;
}

}  // namespace std
