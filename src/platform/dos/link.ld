/* TALVTOOL.COM: one segment, the program segment prefix at 0 and code from
   offset 100h, then constants, constructors and data as stored in the
   file; past the file's end the zeroed data, the heap and the stack. The
   program needs the memory up to the stack's top (__need_paragraphs, from
   the segment's start). Only a monochrome adapter without memory for a
   second screen asks for more, to keep the user's screen just above: when
   DOS gives that much (__need_mono_paragraphs), the screen comes back at
   the end. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The heap holds the window save buffers: one window of up to 767 cells
   with its shadow (the main menu's covers 708; a larger one ends the
   program with "Could not allocate requested memory"). */
HEAP_SIZE = 1536;
/* The stack: the deepest use that scripts/test-dos measures over its
   scenarios (it fails when a scenario goes deeper than STACK_USE), plus
   room for interrupt handlers of the BIOS and of resident programs that
   run on it while the program waits or calls DOS. */
STACK_USE = 1344;
STACK_RESERVE = 1024;
STACK_SIZE = STACK_USE + STACK_RESERVE;
SCREEN_BYTES = 4000;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.startup))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __file_end = .;
  .bss (NOLOAD) : {
    . = ALIGN(2);
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(2);
    __bss_end = .;
  }
  .heap (NOLOAD) : {
    __heap_start = .;
    . += HEAP_SIZE;
    __heap_end = .;
  }
  .stack (NOLOAD) : {
    __stack_bottom = .;
    . += STACK_SIZE;
    __stack_top = .;
  }
  __memory_end = ALIGN(16);
  __mono_screen = __memory_end;
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.gnu*) *(.fini_array*) }
}

__need_paragraphs = __memory_end / 16;
__stack_use = STACK_USE;
__need_mono_paragraphs = (__memory_end + SCREEN_BYTES + 15) / 16;

ASSERT(__need_mono_paragraphs < 0x1000, "TALVTOOL.COM needs more than its 64 KB segment")
