/* TALVTOOL.COM, the screens: its heap and stack. The layout is link.ld's. */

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

INCLUDE link.ld
