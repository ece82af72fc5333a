// The display of the DOS program: which mode and page its screens go on,
// and how the user's screen comes back.
//
// On a colour adapter the screens go on a display page of their own: the
// user's page is never written, and switching back to it at the end gives
// the user's screen back whole. A monochrome adapter shows one page only;
// there the user's cells are kept in the adapter's memory past the first
// screen (Hercules, EGA and VGA have it), or, on an adapter with just the
// one screen's memory, above the program's stack when DOS gave the
// program that much.
#include "platform/dos/display.h"

#include "platform/bios.h"
#include "platform/dos/machine.h"

extern "C" char __mono_screen[];
extern "C" char __need_mono_paragraphs[];  // a value, not an address

namespace display {
namespace {

// The BIOS data area.
constexpr uint16_t kBiosData = 0x40;
constexpr uint16_t kModeByte = 0x49;
constexpr uint16_t kPageBytes = 0x4C;  // length of a display page
constexpr uint16_t kPageStart = 0x4E;  // offset of the active page
constexpr uint16_t kActivePage = 0x62;
constexpr uint16_t kCrtcPort = 0x63;      // 3B4h on a monochrome adapter
constexpr uint16_t kVideoControl = 0x87;  // bit 7: the last mode set kept memory

constexpr uint16_t kMonoCrtc = 0x3B4;
constexpr uint8_t kColourText = 3;
constexpr uint8_t kMonoText = 7;
constexpr uint8_t kKeepMemory = 0x80;  // with a mode number: video memory is not cleared
constexpr uint16_t kBlank = 0x0720;    // a space, light grey on black
constexpr uint16_t kScreenBytes = bios::kCells * 2;
constexpr uint16_t kMemoryTop = 0x02;  // program segment prefix: first segment past the block

// Where the user's cells wait while the program's screens are up.
enum class Kept : uint8_t {
  nowhere,         // drawn over: blanks come back
  own_page,        // the program shows a page of its own
  video_memory,    // copied past the first screen of a monochrome adapter
  program_memory,  // copied into __mono_screen
  through_mode,    // a 40-column screen left in video memory by a mode set
};

struct Display {
  // As the program found it.
  uint8_t user_mode;
  uint8_t user_page;
  uint8_t user_row, user_col;
  uint16_t user_shape;  // start scan line << 8 | end scan line
  bool mono;            // a monochrome adapter

  // The program's.
  uint8_t mode;              // what its screens are drawn for
  bool shown;                // it has taken the display over
  bool mode_set;             // it set `mode`: user_mode comes back at the end
  Kept kept;                 // where the user's cells are
  uint16_t kept_offset;      // ... in video memory
  uint8_t page;              // the page it shows
  uint16_t segment, offset;  // where that page's cells lie
  uint8_t row, col;          // its cursor
  uint16_t shape;
};

Display d;

bool is_80_column_text(uint8_t mode) {
  return mode == 2 || mode == kColourText || mode == kMonoText;
}

// An EGA or later answers function 12h with its memory size in BL.
bool ega_or_later() {
  return machine::video(0x1200, 0x0010) != 0x0010;
}

// True when the word at seg:off is memory of its own: a write there reads
// back and leaves the word at seg:other alone (on an adapter with less
// memory, the addresses repeat it). Both words are as they were afterwards.
bool separate_memory(uint16_t seg, uint16_t off, uint16_t other) {
  const uint16_t was = machine::peek16(seg, off), first = machine::peek16(seg, other);
  const uint16_t probe = static_cast<uint16_t>(first ^ 0xFFFF);
  machine::poke16(seg, off, probe);
  const bool separate = machine::peek16(seg, off) == probe && machine::peek16(seg, other) == first;
  machine::poke16(seg, other, first);
  if (separate) machine::poke16(seg, off, was);
  return separate;
}

bool memory_for_mono_copy() {
  const uint16_t ds = machine::data_segment();
  const uint16_t has = static_cast<uint16_t>(machine::peek16(ds, kMemoryTop) - ds);
  return has >= reinterpret_cast<uintptr_t>(__need_mono_paragraphs);
}

// Function 00h. A mode set with bit 7 leaves video memory as it was; the
// BIOS then reports the mode with bit 7 until that bit of its video control
// byte is cleared again.
void set_mode(uint8_t mode, bool keep_memory) {
  machine::video(keep_memory ? mode | kKeepMemory : mode);
  if (keep_memory)
    machine::poke8(kBiosData, kVideoControl,
                   machine::peek8(kBiosData, kVideoControl) & ~kKeepMemory);
}

void set_page(uint8_t page) {
  machine::video(static_cast<uint16_t>(0x0500 | page));
}

void place_cursor(uint8_t page, uint8_t row, uint8_t col, uint16_t shape) {
  machine::video(0x0200, static_cast<uint16_t>(page << 8), 0,
                 static_cast<uint16_t>(row << 8 | col));
  machine::video(0x0100, 0, shape);
}

// Keeps the cells of the active page of a monochrome adapter.
void keep_mono_cells() {
  const uint16_t at = d.offset == 0 ? 0x1000 : 0;
  if (separate_memory(d.segment, at, d.offset)) {
    machine::copy_far(d.segment, at, d.segment, d.offset, kScreenBytes);
    d.kept = Kept::video_memory;
    d.kept_offset = at;
  } else if (memory_for_mono_copy()) {
    machine::copy_from_far(__mono_screen, d.segment, d.offset, kScreenBytes);
    d.kept = Kept::program_memory;
  }
}

void take_over() {
  if (d.mode != d.user_mode) {
    // A 40-column text screen stays in video memory through the change on
    // an EGA or later; a graphics screen would not survive the text mode.
    const bool keep = d.user_mode <= 1 && ega_or_later();
    set_mode(d.mode, keep);
    d.mode_set = true;
    if (keep) d.kept = Kept::through_mode;
  }
  d.segment = d.mode == kMonoText ? 0xB000 : 0xB800;
  const uint8_t active = machine::peek8(kBiosData, kActivePage);
  d.page = active;
  d.offset = machine::peek16(kBiosData, kPageStart);
  if (d.mono) {
    if (!d.mode_set) keep_mono_cells();
  } else {
    // Any page but the active one. A BIOS that does not switch leaves the
    // screens on the user's page.
    set_page(active == 0 ? 1 : 0);
    d.page = machine::peek8(kBiosData, kActivePage);
    if (d.page != active) {
      d.offset = machine::peek16(kBiosData, kPageStart);
      machine::fill_far(d.segment, d.offset, kBlank, machine::peek16(kBiosData, kPageBytes) / 2);
      if (!d.mode_set) d.kept = Kept::own_page;
    }
  }
  d.shown = true;
}

}  // namespace

void find() {
  d = Display{};
  d.user_mode = machine::peek8(kBiosData, kModeByte);
  d.user_page = machine::peek8(kBiosData, kActivePage);
  uint16_t place;
  machine::video_cursor(d.user_page, d.user_shape, place);
  d.user_row = static_cast<uint8_t>(place >> 8);
  d.user_col = static_cast<uint8_t>(place);
  d.mono = machine::peek16(kBiosData, kCrtcPort) == kMonoCrtc;
  d.mode = is_80_column_text(d.user_mode) ? d.user_mode : d.mono ? kMonoText : kColourText;
  d.row = d.user_row;
  d.col = d.user_col;
  d.shape = d.user_shape;
}

uint8_t mode() {
  return d.mode;
}

void show(const uint8_t* cells) {
  const bool first = !d.shown;
  if (first) take_over();
  machine::copy_to_far(d.segment, d.offset, cells, kScreenBytes);
  if (first) place_cursor(d.page, d.row, d.col, d.shape);
}

void set_cursor(uint8_t row, uint8_t col) {
  d.row = row;
  d.col = col;
  if (d.shown)
    machine::video(0x0200, static_cast<uint16_t>(d.page << 8), 0,
                   static_cast<uint16_t>(row << 8 | col));
}

void cursor(uint8_t& row, uint8_t& col) {
  row = d.row;
  col = d.col;
}

void set_cursor_shape(uint8_t start, uint8_t end) {
  d.shape = static_cast<uint16_t>(start << 8 | end);
  if (d.shown) machine::video(0x0100, 0, d.shape);
}

void give_back() {
  if (!d.shown) return;
  d.shown = false;
  if (d.mode_set) {
    set_mode(d.user_mode, d.kept == Kept::through_mode);
    if (d.user_page != 0) set_page(d.user_page);
  }
  switch (d.kept) {
    case Kept::own_page:
      set_page(d.user_page);
      break;
    case Kept::video_memory:
      machine::copy_far(d.segment, d.offset, d.segment, d.kept_offset, kScreenBytes);
      break;
    case Kept::program_memory:
      machine::copy_to_far(d.segment, d.offset, __mono_screen, kScreenBytes);
      break;
    case Kept::through_mode:
      break;
    case Kept::nowhere:
      if (!d.mode_set) {
        machine::fill_far(d.segment, d.offset, kBlank, bios::kCells);
        d.user_row = d.user_col = 0;
      }
      break;
  }
  place_cursor(d.user_page, d.user_row, d.user_col, d.user_shape);
}

}  // namespace display
