/* The layout of a DOS program (TALVTOOL.COM, TALVSET.COM): one segment,
   the program segment prefix at 0 and code from offset 100h (start.S's
   first, then the program's name that it prints), then constants,
   constructors and data as stored in the file; past the file's end the
   zeroed data, the heap and the stack. The program needs the memory up to
   the stack's top (__need_paragraphs, from the segment's start). Only a
   monochrome adapter without memory for a second screen asks for more, to
   keep the user's screen just above: when DOS gives that much
   (__need_mono_paragraphs), the screen comes back at the end.

   Each program's own script (talvtool.ld, talvset.ld) sets HEAP_SIZE,
   STACK_USE and STACK_RESERVE, then includes this one. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = STACK_USE + STACK_RESERVE;
SCREEN_BYTES = 4000;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.startup))
    KEEP(*(.startup.name))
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

ASSERT(__need_mono_paragraphs < 0x1000, "the program needs more than its 64 KB segment")
