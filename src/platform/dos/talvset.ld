/* TALVSET.COM, --check, --get and --set: its heap and stack. The layout is
   link.ld's. */

/* Nothing is allocated. */
HEAP_SIZE = 0;
/* The stack: the deepest use that scripts/test-dos measures over its
   scenarios (it fails when a scenario goes deeper than STACK_USE), plus
   room for interrupt handlers of the BIOS and of resident programs that
   run on it while the program calls DOS. */
STACK_USE = 2560;
STACK_RESERVE = 1024;

INCLUDE link.ld
