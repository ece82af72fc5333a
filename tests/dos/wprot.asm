; WPROT.COM: makes the disk look write-protected to the program under test.
;
; It stays resident on INT 21h. A call of TALVTOOL (the running program,
; its code segment its PSP, its memory block named TALVTOOL) that would
; write to a disk (create 3Ch/5Bh, write 40h to a handle above the standard
; ones, delete 41h, rename 56h) raises the critical error "write-protected
; disk" on INT 24h as DOS does. When the program's handler answers Fail,
; the call fails with error 53h (fail on INT 24h); any other answer lets
; the call through. Other callers (the key feeder writing its snapshots,
; the test bench's launcher writing its report) are not touched.
        org     100h
        cpu     386

start:  jmp     install

old21   dd      0
program db      "TALVTOOL"

int21:
        cmp     ah, 3Ch
        je      .disk
        cmp     ah, 5Bh
        je      .disk
        cmp     ah, 41h
        je      .disk
        cmp     ah, 56h
        je      .disk
        cmp     ah, 40h
        jne     .pass
        cmp     bx, 5
        jb      .pass
.disk:
        ; Only the program itself: its code segment is the current PSP,
        ; whose memory block DOS names TALVTOOL (not the test bench's
        ; launcher writing its report).
        push    bp
        mov     bp, sp
        push    ax
        push    bx
        push    cx
        push    si
        push    di
        push    ds
        push    es
        mov     ah, 62h
        pushf
        call    far [cs:old21]
        cmp     bx, [bp + 4]            ; caller's CS
        jne     .other
        dec     bx
        mov     es, bx
        mov     di, 8                   ; the block's name
        push    cs
        pop     ds
        mov     si, program
        mov     cx, 8
        cld
        repe    cmpsb
.other:
        pop     es
        pop     ds
        pop     di
        pop     si
        pop     cx
        pop     bx
        pop     ax
        pop     bp
        jne     .pass
        push    ax
        push    di
        mov     ah, 39h                 ; write, DOS area; fail, retry, ignore allowed
        mov     al, 0                   ; drive A
        mov     di, 0                   ; write-protected
        int     24h
        cmp     al, 3
        pop     di
        pop     ax
        jne     .pass
        mov     ax, 53h
        push    bp
        mov     bp, sp
        or      word [bp + 6], 1        ; carry of the caller's flags
        pop     bp
        iret
.pass:
        jmp     far [cs:old21]

resident_end:

install:
        mov     ax, 3521h
        int     21h
        mov     [old21], bx
        mov     [old21 + 2], es
        mov     ax, 2521h
        mov     dx, int21
        int     21h
        mov     dx, (resident_end - start + 100h + 15) / 16
        mov     ax, 3100h
        int     21h
