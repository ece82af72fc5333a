// The machine's serial ports behind interrupt 14h: the kernel's tty driver
// answers functions 1Bh, 1Fh and 22h for ports 0 to 3, each port being one
// device (/dev/ttyS0 to /dev/ttyS3 unless named otherwise).
//
// A port is open when another process holds its device open. Missing
// devices, placeholders and consoles are never opened and never open. The
// driver opens a device at most once, and only an open port's, when the
// lines cannot be read from /proc (no root) or are to be switched, or when
// function 22h sets its framing; it keeps that descriptor for the rest of
// the run, because every open raises DTR and RTS.
//
// Function 1Bh: identification "Linux <major.minor> <port driver>"; buffer
// sizes 4096 in and out; the free space and the baud code only where a
// descriptor is held, otherwise full buffers and kBaudUnknown. A port whose
// named device does not exist does not answer (last_error names every
// missing device); a port without a device answers with no buffers.
// Function 1Fh: BX bit 0 DTR, bit 1 RTS.
// Function 22h: speed, parity, data bits and stop bits of the block, once
// the queued output has gone out or a second has passed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/int14.h"

namespace fossil::serial {

// The baud code of a speed outside the driver's table, or of a port whose
// speed cannot be read without opening it. Beyond the table's eight codes,
// so that no screen mistakes it for a speed.
constexpr uint8_t kBaudUnknown = 0xFF;

// Takes the devices of ports 0 to 3: ARG is "DEV0,DEV1,DEV2,DEV3", fewer
// names leave the later ports without a device, an empty name leaves that
// port without one; nullptr takes /dev/ttyS0 to /dev/ttyS3. A named
// character device must be a terminal; a name that does not exist makes a
// missing port. Nothing is opened. Descriptors kept from an earlier
// selection are closed first.
bool select(const char* arg, char* err, std::size_t errlen);

void int14(Regs& r);

// The failure of the last function 1Bh call, 1Fh exchange (the read, and
// the write that follows it) or function 22h, as one line for the user; ""
// when it went well. A 1Bh call and a 1Fh read start afresh.
const char* last_error();

// Closes the descriptors the driver holds.
void release();

}  // namespace fossil::serial
