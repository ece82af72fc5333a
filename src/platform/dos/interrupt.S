// machine_interrupt: a software interrupt for the C++ code (machine.h), one
// routine for every call, with the registers taken from and put back into
// a machine::Regs.
//
// In: EAX the address of the Regs, DL the interrupt number. The compiler's
// registers (EBX, ESI, EDI, EBP) and ES are kept; ES is loaded from the
// Regs only when its es is not 0.
        .code16
        .text
        .globl  machine_interrupt
machine_interrupt:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %es
        // The instruction for the number: one "int N; ret" for each number
        // the program calls (machine.h checks which).
        movw    $int10, %cx
        cmpb    $0x10, %dl
        je      1f
        movw    $int14, %cx
        cmpb    $0x14, %dl
        je      1f
        movw    $int16, %cx
        cmpb    $0x16, %dl
        je      1f
        movw    $int33, %cx
        cmpb    $0x33, %dl
        je      1f
        movw    $int21, %cx
1:      movw    %ax, %bp
        pushw   %bp                     // the Regs, for the way back
        pushw   %cx                     // the instruction
        movw    12(%bp), %ax
        testw   %ax, %ax
        jz      2f
        movw    %ax, %es
2:      movw    (%bp), %ax
        movw    2(%bp), %bx
        movw    4(%bp), %cx
        movw    6(%bp), %dx
        movw    8(%bp), %si
        movw    10(%bp), %di
        movw    %sp, %bp
        callw   *(%bp)
        pushf
        movw    %sp, %bp
        movw    4(%bp), %bp             // past the flags and the instruction
        movw    %ax, (%bp)
        movw    %bx, 2(%bp)
        movw    %cx, 4(%bp)
        movw    %dx, 6(%bp)
        movw    %si, 8(%bp)
        movw    %di, 10(%bp)
        movw    %es, 12(%bp)
        popf
        setc    14(%bp)
        addw    $4, %sp
        popw    %es
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

int10:  int     $0x10
        retw
int14:  int     $0x14
        retw
int16:  int     $0x16
        retw
int21:  int     $0x21
        retw
int33:  int     $0x33
        retw
        .section .note.GNU-stack, "", @progbits
