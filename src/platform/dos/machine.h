// The DOS build's doors to the machine: software interrupts with their
// registers, and memory outside the program's segment.
//
// The program lives in one segment (CS = DS = ES = SS) and the compiler's
// code assumes ES = DS: every helper here that loads ES puts it back. Far
// memory is reached through FS, which the compiler never uses.
#pragma once
#include <cstdint>

namespace machine {

// As interrupt.S reads and writes it: seven words, then the carry flag.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0;
  bool carry = false;  // the carry flag the service returned
};
static_assert(sizeof(Regs) == 16 && __builtin_offsetof(Regs, es) == 12 &&
              __builtin_offsetof(Regs, carry) == 14);

// The one routine behind interrupt() (interrupt.S): EAX the registers, DL
// the number.
extern "C" void machine_interrupt(Regs* r, uint32_t number);

// Issues software interrupt N with the registers (ES only if es is not 0;
// otherwise ES is the program's segment) and reads them back.
template <uint8_t N>
inline void interrupt(Regs& r) {
  static_assert(N == 0x10 || N == 0x14 || N == 0x16 || N == 0x21 || N == 0x33,
                "interrupt.S has no instruction for this interrupt");
  machine_interrupt(&r, N);
}

// INT 21h, the DOS services.
inline Regs dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  interrupt<0x21>(r);
  return r;
}

// INT 10h, the BIOS video services, with AX, BX, CX and DX; returns BX.
// Out of line and without a Regs: the display makes many such calls.
[[gnu::noinline]] inline uint16_t video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                                        uint16_t dx = 0) {
  asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
               : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
               :
               : "esi", "edi", "memory");
  return bx;
}

// INT 10h function 03h for a display page: the cursor's shape (start scan
// line << 8 | end) and place (row << 8 | column).
[[gnu::noinline]] inline void video_cursor(uint8_t page, uint16_t& shape, uint16_t& place) {
  uint16_t ax = 0x0300, bx = static_cast<uint16_t>(page << 8), cx = 0, dx = 0;
  asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
               : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
               :
               : "esi", "edi", "memory");
  shape = cx;
  place = dx;
}

inline uint16_t data_segment() {
  uint16_t ds;
  asm volatile("movw %%ds, %0" : "=r"(ds));
  return ds;
}

// The offset of a near pointer in the program's segment.
inline uint16_t offset_of(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

inline uint8_t peek8(uint16_t seg, uint16_t off) {
  uint8_t v;
  asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(v)
               : "r"(seg), "r"(static_cast<uint32_t>(off))
               : "memory");
  return v;
}

inline uint16_t peek16(uint16_t seg, uint16_t off) {
  uint16_t v;
  asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(v)
               : "r"(seg), "r"(static_cast<uint32_t>(off))
               : "memory");
  return v;
}

inline uint32_t peek32(uint16_t seg, uint16_t off) {
  uint32_t v;
  asm volatile("movw %1, %%fs\n\tmovl %%fs:(%2), %0"
               : "=r"(v)
               : "r"(seg), "r"(static_cast<uint32_t>(off))
               : "memory");
  return v;
}

inline void poke8(uint16_t seg, uint16_t off, uint8_t v) {
  asm volatile("movw %0, %%fs\n\tmovb %2, %%fs:(%1)"
               :
               : "r"(seg), "r"(static_cast<uint32_t>(off)), "q"(v)
               : "memory");
}

inline void poke16(uint16_t seg, uint16_t off, uint16_t v) {
  asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%1)"
               :
               : "r"(seg), "r"(static_cast<uint32_t>(off)), "r"(v)
               : "memory");
}

// Copies n bytes (n even) between the program's segment and seg:off.
inline void copy_to_far(uint16_t seg, uint16_t off, const void* src, uint16_t n) {
  uint16_t si = offset_of(src), di = off, cx = static_cast<uint16_t>(n / 2);
  asm volatile(
      "pushw %%es\n\t"
      "movw %3, %%es\n\t"
      "cld\n\t"
      "rep movsw\n\t"
      "popw %%es"
      : "+S"(si), "+D"(di), "+c"(cx)
      : "r"(seg)
      : "memory");
}

// Copies n bytes (n even) from one place outside the program's segment to
// another.
inline void copy_far(uint16_t to_seg, uint16_t to_off, uint16_t from_seg, uint16_t from_off,
                     uint16_t n) {
  uint16_t si = from_off, di = to_off, cx = static_cast<uint16_t>(n / 2);
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %3, %%es\n\t"
      "movw %4, %%ds\n\t"
      "cld\n\t"
      "rep movsw\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+S"(si), "+D"(di), "+c"(cx)
      : "r"(to_seg), "r"(from_seg)
      : "memory");
}

// Stores the word v n times from seg:off on.
inline void fill_far(uint16_t seg, uint16_t off, uint16_t v, uint16_t n) {
  uint16_t di = off, cx = n;
  asm volatile(
      "pushw %%es\n\t"
      "movw %3, %%es\n\t"
      "cld\n\t"
      "rep stosw\n\t"
      "popw %%es"
      : "+D"(di), "+c"(cx)
      : "a"(v), "r"(seg)
      : "memory");
}

inline void copy_from_far(void* dest, uint16_t seg, uint16_t off, uint16_t n) {
  for (uint16_t i = 0; i < n; i += 2) {
    const uint16_t w = peek16(seg, static_cast<uint16_t>(off + i));
    static_cast<uint8_t*>(dest)[i] = static_cast<uint8_t>(w);
    static_cast<uint8_t*>(dest)[i + 1] = static_cast<uint8_t>(w >> 8);
  }
}

inline void outb(uint16_t port, uint8_t v) {
  asm volatile("outb %0, %1" : : "a"(v), "Nd"(port));
}

inline uint8_t inb(uint16_t port) {
  uint8_t v;
  asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
  return v;
}

// Sleeps until the next interrupt (the timer's at the latest).
inline void idle() {
  asm volatile("sti\n\thlt");
}

}  // namespace machine
