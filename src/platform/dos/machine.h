// The DOS build's doors to the machine: software interrupts with their
// registers, and memory outside the program's segment.
//
// The program lives in one segment (CS = DS = ES = SS) and the compiler's
// code assumes ES = DS: every helper here that loads ES puts it back. Far
// memory is reached through FS, which the compiler never uses.
#pragma once
#include <cstdint>

namespace machine {

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0;
  bool carry = false;  // the carry flag the service returned
};

// Issues software interrupt N with the registers (ES only if es is not 0;
// otherwise ES is the program's segment) and reads them back. BP is kept.
template <uint8_t N>
inline void interrupt(Regs& r) {
  uint16_t es_in = r.es;
  uint16_t es_out;
  bool carry;
  asm volatile(
      "movw %[es_in], %%gs\n\t"
      "pushw %%es\n\t"
      "pushl %%ebp\n\t"
      "movw %%gs, %%bp\n\t"
      "testw %%bp, %%bp\n\t"
      "jz 1f\n\t"
      "movw %%bp, %%es\n"
      "1:\n\t"
      "int %[n]\n\t"
      "pushw %%es\n\t"
      "popw %%gs\n\t"
      "popl %%ebp\n\t"
      "popw %%es\n\t"
      "movw %%gs, %[es_out]"
      : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
        "+D"(r.di), [es_out] "=m"(es_out), "=@ccc"(carry)
      : [n] "i"(N), [es_in] "m"(es_in)
      : "memory");
  r.es = es_out;
  r.carry = carry;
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
