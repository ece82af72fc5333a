// Entry of TALVTOOL.COM. DOS loads the image at offset 100h with CS = DS =
// ES = SS, SP at the top of the segment and the direction flag clear.
        .code16
        .section .startup, "ax"
        .globl _start
_start:
        cld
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
        // The compiler's code addresses the stack through ESP and EBP.
        movzwl  %sp, %esp
        xorl    %ebp, %ebp
        calll   dos_start
        // dos_start does not return; should it, end with its status.
        movb    $0x4c, %ah
        int     $0x21

no_386:
        movw    $needs_386, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4c01, %ax
        int     $0x21
needs_386:
        .ascii  "TALVTOOL needs a 386 or later.\r\n$"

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
