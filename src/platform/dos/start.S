// Entry of the DOS programs (TALVTOOL.COM, TALVSET.COM); each names itself
// in dos_program_name. DOS loads the image at offset 100h with CS = DS =
// ES = SS and the direction flag clear, and gives the program the largest
// free block of memory, which may be smaller than the segment. SP then
// points at the block's top or at FFFEh whatever the block's size: nothing
// may be pushed until the stack is inside memory the program owns.
        .code16
        .section .startup, "ax"
        .globl _start
_start:
        cld
        // The memory DOS gave (from the program segment prefix's word at 2,
        // the first segment past the block) against the memory needed.
        movw    $__need_paragraphs, %dx
        movw    %cs, %bx
        movw    0x02, %ax
        subw    %bx, %ax
        cmpw    %dx, %ax
        jb      too_little
        movw    $__stack_top, %sp

        // The compiler's code needs a 386: on an 8086 the flags' bits 12 to
        // 15 cannot be cleared, on a 286 in real mode they cannot be set.
        pushf
        popw    %bx
        movw    %bx, %ax
        andw    $0x0fff, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xf000, %ax
        cmpw    $0xf000, %ax
        je      no_386
        movw    %bx, %ax
        orw     $0xf000, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        pushw   %bx
        popf
        testw   $0xf000, %ax
        jz      no_386
        // The zeroed data.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        // Heap and stack start out filled with a pattern: the test bench
        // reads from what is left of it how deep they were used.
        movw    $__heap_start, %di
        movw    $__stack_top, %cx
        subw    %di, %cx
        shrw    $1, %cx
        movw    $0xa55a, %ax
        rep stosw
        // The compiler's code addresses the stack through ESP and EBP.
        movzwl  %sp, %esp
        xorl    %ebp, %ebp
        calll   dos_start
        // dos_start does not return; should it, end with its status.
        movb    $0x4c, %ah
        int     $0x21

// Too little memory (AX paragraphs given, DX needed): one line on standard
// error and errorlevel 1. The stack of this path lies inside the image,
// which DOS loaded whole, over data this path does not use (the name it
// prints stands near the image's start, see link.ld).
too_little:
        movw    $__file_end, %sp
        andw    $0xfffe, %sp
        pushw   %ax
        pushw   %dx
        movw    $no_memory, %si
        call    print
        movw    $dos_program_name, %si
        call    print
        movw    $needs, %si
        call    print
        popw    %ax
        call    print_bytes
        movw    $no_memory_has, %si
        call    print
        popw    %ax
        call    print_bytes
        movw    $line_end, %si
        call    print
        jmp     fail

no_386:
        movw    $dos_program_name, %si
        call    print
        movw    $needs_386, %si
        call    print
fail:
        movw    $0x4c01, %ax
        int     $0x21

// Writes the text at SI (a length byte, then the characters) to standard
// error. Plain 8086 code: it also runs before the processor is known.
print:
        movb    (%si), %cl
        xorb    %ch, %ch
        leaw    1(%si), %dx
        movw    $2, %bx
        movb    $0x40, %ah
        int     $0x21
        ret

// Writes AX paragraphs as a number of bytes (below 65536) in decimal.
print_bytes:
        movb    $4, %cl
        shlw    %cl, %ax
        movw    $digits_end, %di
        movw    $10, %bx
2:      xorw    %dx, %dx
        divw    %bx
        addb    $'0', %dl
        decw    %di
        movb    %dl, (%di)
        testw   %ax, %ax
        jnz     2b
        movw    $digits_end, %cx
        subw    %di, %cx
        movw    %di, %dx
        movw    $2, %bx
        movb    $0x40, %ah
        int     $0x21
        ret

// A text as print takes it: its length in a byte, then its characters.
        .macro  text label, chars
\label:  .byte   9f - \label - 1
        .ascii  "\chars"
9:
        .endm
        text    no_memory, "Not enough memory: "
        text    needs, " needs "
        text    no_memory_has, " bytes, DOS gave it "
        text    line_end, ".\r\n"
        text    needs_386, " needs a 386 or later.\r\n"
digits:
        .ascii  "00000"
digits_end:

// INT 23h (Ctrl-Break, Ctrl-C seen by DOS): end the program the orderly way.
        .globl  dos_break_entry
dos_break_entry:
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cld
        movzwl  %sp, %esp
        xorl    %ebp, %ebp
        calll   dos_break

// INT 24h (critical error): remember DOS's error code and fail the call, so
// the service returns an error instead of DOS asking Abort, Retry, Fail.
        .globl  dos_critical_entry
dos_critical_entry:
        movw    %di, %cs:dos_critical_code
        movb    $3, %al
        iret
        .section .note.GNU-stack, "", @progbits
