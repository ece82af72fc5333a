// FOSSIL driver calls on software interrupt 14h: the driver information
// query (function 1Bh), the DTR/RTS line control (function 1Fh) and handing
// a port's settings to the driver (function 22h).
#pragma once
#include <cstddef>
#include <cstdint>

struct TalvIni;

// What the driver reports for ports 0 to 3. Only entries 0 to 3 of the
// arrays are filled; entries 4 to 7, ScrnWidth and ScrnHeight keep whatever
// the caller's record held.
struct FossilInfo {
  int16_t StructSize;  // size of the driver's information block
  int8_t MajorVer;     // version of the FOSSIL interface the driver offers
  int8_t MinorVer;     // driver revision
  uint32_t DrvId;      // far pointer (segment:offset) to the driver's own id text
  int16_t InBufSize[8];
  int16_t InFreeBuf[8];
  int16_t OutBufSize[8];
  int16_t OutFreeBuf[8];
  int16_t ScrnWidth[8];   // never filled
  int16_t ScrnHeight[8];  // never filled
  int16_t Baud[8];        // the driver's raw baud-rate code, 0 to 255
};

// The header is filled by copying the first eight bytes of the driver's
// block as they stand, so it must have the block's layout exactly.
static_assert(offsetof(FossilInfo, StructSize) == 0);
static_assert(offsetof(FossilInfo, MajorVer) == 2);
static_assert(offsetof(FossilInfo, MinorVer) == 3);
static_assert(offsetof(FossilInfo, DrvId) == 4);
static_assert(offsetof(FossilInfo, InBufSize) == 8);

// DTR and RTS of one port: 0 off, 1 on. When written, only bit 0 counts.
struct PortRegister {
  int16_t Dtr;
  int16_t Rts;
};

// Queries ports 0 to 3. Returns 0, or 0x1B00 when the driver did not answer
// for some port (the ports before it are filled, the header is not).
int16_t GetFossilInfo(FossilInfo* info);

// Returns 0 with Dtr and Rts set, or 1 when the port is not open or no
// driver answered (record untouched).
int16_t GetPortRegister(int16_t port, PortRegister* reg);

// Writes both lines. Returns 1 when the port is not open or no driver
// answered (nothing written); otherwise the AX the driver leaves.
int16_t SetPortRegister(int16_t port, PortRegister* reg);

// Hands port's settings (index 0 to 7) to the driver with function 22h:
// the nine words ComPort, UartType, Irq, Lock, Speed, Parity, CharLen,
// Stop and Fifo at ES:DI. Returns AX as the driver leaves it; the record
// is not changed.
int ResetIni(int port, const TalvIni* ini);

// The driver's identification text that DrvId points to; "" when the far
// pointer names no memory the program knows.
const char* DrvIdText(uint32_t drvid);
