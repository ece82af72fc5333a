; RUNIN.COM: runs a program in a hole of memory of a given size and looks
; at that memory afterwards, for tests of the DOS program.
;
;   RUNIN HOLE HEAP STACK TOP [/E] PROGRAM [ARGUMENTS]
;
; HOLE, HEAP, STACK and TOP are four hexadecimal digits each. HOLE is the
; size in paragraphs of the block DOS is to load PROGRAM into; right above
; that block lies a guard block owned by DOS (owner 0008h), filled with a
; pattern, that reaches past the program's 64 KB segment; every other free
; block is taken first, so that the hole is the largest one. HOLE 0000 lets
; the program have all the memory there is, without a guard.
;
; HEAP, STACK and TOP are offsets in the program's segment: where its heap
; begins, where its stack begins (the heap's end) and the stack's top. The
; program fills both with the word A55Ah at its start; afterwards RUNIN
; reads how much of each was used. With /E the program's standard error
; goes to C:\ERR.TXT (DOS's command line cannot redirect it).
;
; It writes C:\RUNIN.TXT, one line:
;   STATUS ss HEAP hhhh STACK ssss GUARD ok|bad
; (hexadecimal: the program's exit code, the bytes of heap and stack used,
; whether the guard block's header and bytes are as they were), or
;   EXEC ee
; when DOS did not run the program (its error code), or NOHOLE when the
; memory could not be laid out. Its own exit code is the program's. HEAP
; and STACK are measured only in a run in all memory (HOLE 0000), GUARD is
; checked only with a hole.
        org     100h
        cpu     386

PATTERN         equ     0A55Ah
GUARD_WORD      equ     5AA5h
ENV_ROOM        equ     40h             ; paragraphs below the hole for the environment's copy
MAX_TAKEN       equ     32

start:  jmp     main

hole            dw      0
heap            dw      0
stack           dw      0
top             dw      0
env_seg         dw      0
spacer_seg      dw      0
hole_seg        dw      0
guard_seg       dw      0
guard_size      dw      0
guard_mcb       times 16 db 0
taken           times MAX_TAKEN dw 0
taken_count     dw      0
status          db      0
heap_used       dw      0
stack_used      dw      0
guard_ok        db      1
saved_sp        dw      0
saved_ss        dw      0

params:
                dw      0               ; environment: a copy of ours
                dw      tail, 0         ; command tail (segment set at run time)
                dw      5Ch, 0          ; FCBs
                dw      6Ch, 0
program         times 80 db 0
tail            db      0
                times 127 db 0

outname         db      "C:\RUNIN.TXT", 0
line            times 64 db 0
usage           db      "RUNIN HOLE HEAP STACK TOP [/E] PROGRAM [ARGUMENTS]", 13, 10, "$"
errname         db      "C:\ERR.TXT", 0
errors          db      0               ; /E: standard error into errname
saved_stderr    dw      0FFFFh

; ---- the command line --------------------------------------------------------

; SI: the command line; reads four hexadecimal digits into AX. Carry: none.
hex4:
        call    skip_blanks
        xor     ax, ax
        mov     cx, 4
.digit:
        mov     bl, [si]
        sub     bl, '0'
        cmp     bl, 9
        jbe     .add
        and     bl, 0DFh                ; a-f as A-F (from the digit's value)
        sub     bl, 'A' - '0'
        cmp     bl, 5
        ja      .bad
        add     bl, 10
.add:
        shl     ax, 4
        or      al, bl
        inc     si
        loop    .digit
        clc
        ret
.bad:
        stc
        ret

skip_blanks:
        cmp     byte [si], ' '
        jne     .done
        inc     si
        jmp     skip_blanks
.done:  ret

parse:
        mov     si, 81h
        call    hex4
        jc      .bad
        mov     [hole], ax
        call    hex4
        jc      .bad
        mov     [heap], ax
        call    hex4
        jc      .bad
        mov     [stack], ax
        call    hex4
        jc      .bad
        mov     [top], ax
        call    skip_blanks
        cmp     word [si], "/E"
        jne     .program
        mov     byte [errors], 1
        add     si, 2
        call    skip_blanks
.program:
        mov     di, program
.name:
        mov     al, [si]
        cmp     al, ' '
        je      .named
        cmp     al, 13
        je      .named
        mov     [di], al
        inc     si
        inc     di
        jmp     .name
.named:
        cmp     di, program
        je      .bad
        mov     byte [di], 0
        ; The rest of the line, its blank included, is the program's tail.
        mov     di, tail + 1
        xor     cx, cx
.tail:
        mov     al, [si]
        mov     [di], al
        cmp     al, 13
        je      .tailed
        inc     si
        inc     di
        inc     cx
        jmp     .tail
.tailed:
        mov     [tail], cl
        clc
        ret
.bad:
        stc
        ret

; ---- memory ------------------------------------------------------------------

; BX paragraphs; AX the segment. Carry: refused.
alloc:
        mov     ah, 48h
        int     21h
        ret

free:                                   ; ES: the block
        mov     ah, 49h
        int     21h
        ret

; Takes every free block there is.
take_the_rest:
        mov     bx, 0FFFFh
        call    alloc
        test    bx, bx
        jz      .done
        call    alloc
        jc      .done
        mov     si, [taken_count]
        cmp     si, MAX_TAKEN
        jae     .done
        shl     si, 1
        mov     [taken + si], ax
        inc     word [taken_count]
        jmp     take_the_rest
.done:  ret

; Lays memory out, from the start of the largest free block: the room
; for the environment's copy, a paragraph kept (so that DOS does not join
; that room and the hole when both are free), the hole, the guard, the
; rest taken. Every other free block is taken first, so that the room and
; the hole are the only free blocks when the program is started.
make_hole:
        call    take_the_rest
        cmp     word [taken_count], 0
        je      .fail
        mov     es, [taken]             ; the first taken, the largest
        mov     ax, es
        mov     [env_seg], ax
        mov     bx, ENV_ROOM
        mov     ah, 4Ah
        int     21h
        jc      .fail
        mov     bx, 1
        call    alloc
        jc      .fail
        mov     [spacer_seg], ax
        mov     bx, [hole]
        test    bx, bx
        jnz     .sized
        mov     bx, 0FFFFh              ; all there is
        call    alloc
.sized:
        call    alloc
        jc      .fail
        mov     [hole_seg], ax
        cmp     word [hole], 0
        je      .free
        ; The guard: from the hole's end to past the program's segment.
        mov     bx, 10h
        mov     ax, [hole]
        cmp     ax, 1000h
        jae     .guard
        mov     bx, 1001h
        sub     bx, ax
.guard:
        mov     [guard_size], bx
        call    alloc
        jc      .fail
        mov     [guard_seg], ax
        mov     es, ax
        mov     cx, [guard_size]
.fill:                                  ; a paragraph at a time (the block passes 64 KB)
        push    cx
        xor     di, di
        mov     ax, GUARD_WORD
        mov     cx, 8
        rep     stosw
        mov     ax, es
        inc     ax
        mov     es, ax
        pop     cx
        loop    .fill
        ; Owned by DOS, as a block of the system's right above the program.
        mov     ax, [guard_seg]
        dec     ax
        mov     es, ax
        mov     word [es:1], 8
        push    ds
        push    es
        pop     ds
        xor     si, si
        push    cs
        pop     es
        mov     di, guard_mcb
        mov     cx, 16
        rep     movsb
        pop     ds
        call    take_the_rest
.free:
        mov     es, [hole_seg]
        call    free
        mov     es, [env_seg]
        call    free
        mov     word [taken], 0         ; the room, no longer taken
        push    cs
        pop     es
        clc
        ret
.fail:
        push    cs
        pop     es
        stc
        ret

; Compares the guard's header and bytes with what they were. The last six
; bytes of the program's segment are left out: DOS writes them itself
; before the program's first instruction, whatever the size of its block
; (a zero word at FFFEh, the return address of a .COM; DOSBox also the far
; address it starts the program through, at FFFAh).
check_guard:
        mov     dx, [hole_seg]
        add     dx, 0FFFh               ; the paragraph of those bytes
        mov     ax, [guard_seg]
        dec     ax
        mov     es, ax
        xor     di, di
        mov     si, guard_mcb
        mov     cx, 16
        cmp     ax, dx                  ; the header there: its name's last six
        jne     .header
        mov     cx, 10
.header:
        repe    cmpsb
        jne     .bad
        mov     cx, [guard_size]
        mov     ax, [guard_seg]
.paragraph:
        mov     es, ax
        xor     di, di
        push    cx
        mov     cx, 8
        cmp     ax, dx
        jne     .whole
        mov     cx, 5
.whole:
        push    ax
        mov     ax, GUARD_WORD
        repe    scasw
        pop     ax
        pop     cx
        jne     .bad
        inc     ax
        loop    .paragraph
        jmp     .done
.bad:
        mov     byte [guard_ok], 0
.done:
        push    cs
        pop     es
        ret

; Gives the spacer, the guard and the taken blocks back.
release:
        cmp     word [spacer_seg], 0
        je      .guard
        mov     es, [spacer_seg]
        call    free
.guard:
        cmp     word [guard_seg], 0
        je      .taken
        mov     ax, [guard_seg]
        dec     ax
        mov     es, ax
        mov     ax, cs
        mov     [es:1], ax              ; ours again, to be freed
        mov     es, [guard_seg]
        call    free
.taken:
        mov     cx, [taken_count]
        xor     si, si
.one:
        jcxz    .done
        mov     ax, [taken + si]
        test    ax, ax
        jz      .next
        mov     es, ax
        push    cx
        call    free
        pop     cx
.next:
        add     si, 2
        dec     cx
        jmp     .one
.done:
        push    cs
        pop     es
        ret

; What the program used of its heap and stack (after a run in all memory).
measure:
        mov     es, [hole_seg]
        ; The stack: from its bottom up to the first word the program wrote.
        mov     di, [stack]
.up:
        cmp     di, [top]
        jae     .stacked
        cmp     word [es:di], PATTERN
        jne     .stacked
        add     di, 2
        jmp     .up
.stacked:
        mov     ax, [top]
        sub     ax, di
        mov     [stack_used], ax
        ; The heap: from its end down to the last word the program wrote.
        mov     di, [stack]
.down:
        cmp     di, [heap]
        jbe     .heaped
        cmp     word [es:di - 2], PATTERN
        jne     .heaped
        sub     di, 2
        jmp     .down
.heaped:
        sub     di, [heap]
        mov     [heap_used], di
        push    cs
        pop     es
        ret

; ---- the report --------------------------------------------------------------

; Appends the text at SI (ending in 0) at DI.
put_text:
        lodsb
        test    al, al
        jz      .done
        stosb
        jmp     put_text
.done:  ret

; Appends AX as four hexadecimal digits at DI (AL only: two, with CX = 2).
put_hex:
        mov     cx, 4
put_hex_digits:
        push    ax
        mov     bx, cx
        shl     bx, 2
        sub     bx, 4
        push    cx
        mov     cl, bl
        shr     ax, cl
        pop     cx
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .digit
        add     al, 'A' - '9' - 1
.digit:
        stosb
        pop     ax
        loop    put_hex_digits
        ret

t_status        db      "STATUS ", 0
t_heap          db      " HEAP ", 0
t_stack         db      " STACK ", 0
t_guard_ok      db      " GUARD ok", 13, 10, 0
t_guard_bad     db      " GUARD bad", 13, 10, 0
t_exec          db      "EXEC ", 0
t_nohole        db      "NOHOLE", 13, 10, 0
t_end           db      13, 10, 0

write_line:                             ; DI: the line's end
        mov     cx, di
        sub     cx, line
        push    cx
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, outname
        int     21h
        pop     cx
        jc      .done
        mov     bx, ax
        mov     ah, 40h
        mov     dx, line
        int     21h
        mov     ah, 3Eh
        int     21h
.done:  ret

; ---- standard error ----------------------------------------------------------

; With /E: handle 2, which the program inherits, becomes C:\ERR.TXT; what
; it was is kept.
errors_to_file:
        cmp     byte [errors], 0
        je      .done
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, errname
        int     21h
        jc      .done
        mov     si, ax                  ; the file
        mov     ah, 45h                 ; a copy of handle 2, to put back
        mov     bx, 2
        int     21h
        jc      .close
        mov     [saved_stderr], ax
        mov     ah, 46h                 ; handle 2 is now the file
        mov     bx, si
        mov     cx, 2
        int     21h
.close:
        mov     ah, 3Eh
        mov     bx, si
        int     21h
.done:  ret

; Puts handle 2 back as it was before errors_to_file.
errors_back:
        mov     bx, [saved_stderr]
        cmp     bx, 0FFFFh
        je      .done
        mov     ah, 46h
        mov     cx, 2
        int     21h
        mov     ah, 3Eh
        int     21h
        mov     word [saved_stderr], 0FFFFh
.done:  ret

; ---- main ----------------------------------------------------------------------

main:
        mov     sp, stack_end
        call    parse
        jnc     .parsed
        mov     ah, 9
        mov     dx, usage
        int     21h
        mov     ax, 4C02h
        int     21h
.parsed:
        ; Keep only this program's own block.
        mov     bx, (stack_end - start + 100h + 15) / 16
        mov     ah, 4Ah
        int     21h
        call    make_hole
        jnc     .holed
        mov     di, line
        mov     si, t_nohole
        call    put_text
        call    write_line
        call    release
        mov     ax, 4CFFh
        int     21h
.holed:
        call    errors_to_file
        mov     [params + 4], cs
        mov     [params + 8], cs
        mov     [params + 12], cs
        mov     [saved_sp], sp
        mov     [saved_ss], ss
        mov     ax, 4B00h
        mov     dx, program
        mov     bx, params
        int     21h
        cli
        mov     ss, [cs:saved_ss]
        mov     sp, [cs:saved_sp]
        sti
        push    cs
        pop     ds
        push    cs
        pop     es
        cld
        pushf
        call    errors_back
        popf
        mov     di, line
        jnc     .ran
        push    ax
        mov     si, t_exec
        call    put_text
        pop     ax
        mov     cx, 2
        call    put_hex_digits
        mov     si, t_end
        call    put_text
        call    write_line
        call    release
        mov     ax, 4CFFh
        int     21h
.ran:
        mov     ah, 4Dh
        int     21h
        mov     [status], al
        cmp     word [hole], 0
        jne     .guarded
        call    measure
        jmp     .report
.guarded:
        call    check_guard
.report:
        mov     di, line
        mov     si, t_status
        call    put_text
        mov     al, [status]
        mov     cx, 2
        call    put_hex_digits
        mov     si, t_heap
        call    put_text
        mov     ax, [heap_used]
        call    put_hex
        mov     si, t_stack
        call    put_text
        mov     ax, [stack_used]
        call    put_hex
        mov     si, t_guard_ok
        cmp     byte [guard_ok], 0
        jne     .guard_text
        mov     si, t_guard_bad
.guard_text:
        call    put_text
        call    write_line
        call    release
        mov     ah, 4Ch
        mov     al, [status]
        int     21h

        align   2
        times 512 db 0
stack_end:
