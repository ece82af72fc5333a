/* TALVTOOL.COM: one segment, code from offset 100h (after the program
   segment prefix), then constants, constructors and data as stored in the
   file; the zeroed data follows the file's end, then heap, then stack. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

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
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.gnu*) *(.fini_array*) }
}

/* Stack and heap share what is left of the 64 KB segment. */
__segment_free = 0x10000 - __bss_end;
ASSERT(__segment_free >= 16384, "TALVTOOL.COM leaves less than 16 KB of its segment for stack and heap")
ASSERT(__file_end - 0x100 < 40960, "TALVTOOL.COM is 40 KB or larger")
