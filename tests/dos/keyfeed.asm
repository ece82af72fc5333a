; KEYFEED.COM: a resident key feeder for tests of the DOS program.
;
; At load it reads C:\KEYS.BIN, a list of 16-bit words, and stays resident
; answering INT 16h functions 00h/10h (read) and 01h/11h (peek) from it:
;   0000h          end of the script: every further read gets Esc
;   FFFFh          write a snapshot before handing out the next key
;   FFFEh, N       (right after a key) write a snapshot N timer ticks after
;                  that key was handed out: a screen shown during a wait
;   anything else  a key, scan code high, character low
; A snapshot is C:\SNAPnn.BIN (nn counts from 00): the 4000 bytes of the
; active display page in text video memory (B000h in mode 7, else B800h),
; then the cursor's row and column on that page and the cursor shape's
; start and end scan lines (BIOS data area).
; Files are only written from a read the program makes outside DOS; a
; snapshot taken on a timer tick is kept in memory until then.
;
; Function FEh writes a snapshot of the shell's screen at once, as
; C:\SHELLn.BIN (n counts from 0), for a small program run before and after
; the program under test.
;
; Every read is timed: when the program asks for the key and when the key
; is handed back, in clocks of the timer chip (1,193,182 a second) counted
; from midnight, modulo 2^32: the BIOS tick count makes the high word, the
; chip's channel 0, set at load to count down once per tick (mode 2, the
; tick's rate unchanged), the low word. Function FDh writes the log, two
; dwords a read, as C:\TIMES.BIN. The log's clocks are the machine's
; emulated time: how long the program worked between two keys.
        org     100h
        cpu     386

start:  jmp     install

SCRIPT_MAX      equ     2048            ; words

old16           dd      0
old1c           dd      0
indos           dd      0               ; DOS's InDOS flag
pos             dw      0               ; next word of the script
countdown       dw      0               ; ticks until the timed snapshot; 0: none
pending         db      0               ; a timed snapshot waits to be written
snapno          db      0
snapname        db      "C:\SNAP00.BIN", 0
shellno         db      0
shellname       db      "C:\SHELL0.BIN", 0
cursor          db      0, 0, 0, 0
ESC_KEY         equ     011Bh
LOG_MAX         equ     512             ; reads timed
log_count       dw      0
timesname       db      "C:\TIMES.BIN", 0

; ---- INT 16h ---------------------------------------------------------------
int16:
        cmp     ah, 00h
        je      .read
        cmp     ah, 10h
        je      .read
        cmp     ah, 01h
        je      .peek
        cmp     ah, 11h
        je      .peek
        cmp     ah, 0FEh
        je      .shell
        cmp     ah, 0FDh
        je      .times
        jmp     far [cs:old16]
.times:
        push    ax
        push    bx
        push    cx
        push    dx
        push    ds
        push    cs
        pop     ds
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, timesname
        int     21h
        jc      .timed
        mov     bx, ax
        mov     cx, [log_count]
        shl     cx, 3
        mov     ah, 40h
        mov     dx, timelog
        int     21h
        mov     ah, 3Eh
        int     21h
.timed:
        pop     ds
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        iret
.shell:
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    ds
        push    es
        push    cs
        pop     ds
        cld
        call    take_screen
        mov     al, [shellno]
        add     al, '0'
        mov     [shellname + 8], al
        inc     byte [shellno]
        mov     dx, shellname
        mov     si, held
        call    write_file
        pop     es
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        iret
.read:
        sti
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    ds
        push    es
        push    cs
        pop     ds
        cld
        call    stamp                   ; the program asks for a key
        call    log_entry
        mov     [si], ax
        mov     [si + 2], dx
        cmp     byte [pending], 0
        je      .next
        call    safe_to_write
        jc      .next
        mov     si, held
        call    write_snapshot
        mov     byte [pending], 0
.next:
        mov     si, [pos]
        mov     ax, [script + si]
        cmp     ax, 0FFFFh
        jne     .key
        add     word [pos], 2
        call    safe_to_write
        jc      .next
        call    take_screen
        mov     si, held
        call    write_snapshot
        jmp     .next
.key:
        test    ax, ax
        jnz     .give
        mov     ax, ESC_KEY             ; the script ran dry
        jmp     .out
.give:
        add     word [pos], 2
        mov     si, [pos]
        cmp     word [script + si], 0FFFEh
        jne     .out
        mov     bx, [script + si + 2]
        mov     [countdown], bx
        add     word [pos], 4
.out:
        push    ax
        call    stamp                   ; the key goes back to the program
        call    log_entry
        mov     [si + 4], ax
        mov     [si + 6], dx
        cmp     word [log_count], LOG_MAX
        jae     .full
        inc     word [log_count]
.full:
        pop     ax
        pop     es
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        iret
.peek:
        ; The next key without taking it (markers skipped); ZF clear.
        push    si
        mov     si, [cs:pos]
.skip:
        mov     ax, [cs:script + si]
        cmp     ax, 0FFFFh
        jne     .peeked
        add     si, 2
        jmp     .skip
.peeked:
        test    ax, ax
        jnz     .have
        mov     ax, ESC_KEY
.have:
        pop     si
        push    bp
        mov     bp, sp
        and     word [bp + 6], 0FFBFh   ; ZF of the caller's flags: a key waits
        pop     bp
        iret

; The present time in timer clocks, in DX:AX (DS = CS). With interrupts
; held, the chip's count is latched and the tick count read; a tick whose
; interrupt still waits (the count just started again) is added.
stamp:
        push    bx
        push    es
        pushf
        cli
        xor     al, al                  ; latch channel 0
        out     43h, al
        in      al, 40h
        mov     bl, al
        in      al, 40h
        mov     bh, al
        neg     bx                      ; clocks since the tick began (count 0 is 65536)
        mov     ax, 40h
        mov     es, ax
        mov     dx, [es:6Ch]
        mov     al, 0Ah                 ; the interrupt controller's request register
        out     20h, al
        in      al, 20h
        test    al, 1
        jz      .counted
        test    bh, 80h                 ; early in a tick: its interrupt not yet taken
        jnz     .counted
        inc     dx
.counted:
        mov     ax, bx
        popf
        pop     es
        pop     bx
        ret

; SI: the log's entry for the read under way (the last one once it is full).
log_entry:
        mov     si, [log_count]
        cmp     si, LOG_MAX
        jb      .in
        mov     si, LOG_MAX - 1
.in:
        shl     si, 3
        add     si, timelog
        ret

; ---- INT 1Ch: the timed snapshot ---------------------------------------------
int1c:
        cmp     word [cs:countdown], 0
        je      .chain
        dec     word [cs:countdown]
        jnz     .chain
        push    ds
        push    es
        push    si
        push    di
        push    cx
        push    ax
        push    cs
        pop     ds
        cld
        call    take_screen
        mov     byte [pending], 1
        pop     ax
        pop     cx
        pop     di
        pop     si
        pop     es
        pop     ds
.chain:
        jmp     far [cs:old1c]

; Copies video memory and the cursor into held (DS = CS).
take_screen:
        push    ds
        push    es
        push    bx
        push    cs
        pop     es
        mov     ax, 40h
        mov     ds, ax
        mov     bl, [62h]               ; the active page
        xor     bh, bh
        shl     bx, 1
        mov     al, [51h + bx]          ; its cursor's row
        mov     [es:cursor], al
        mov     al, [50h + bx]          ; column
        mov     [es:cursor + 1], al
        mov     al, [61h]               ; shape start
        mov     [es:cursor + 2], al
        mov     al, [60h]               ; shape end
        mov     [es:cursor + 3], al
        mov     si, [4Eh]               ; the active page's offset
        mov     ax, 0B800h
        cmp     byte [49h], 7
        jne     .colour
        mov     ax, 0B000h
.colour:
        mov     ds, ax
        mov     di, held
        mov     cx, 2000
        rep     movsw
        mov     ax, [es:cursor]
        mov     [es:held + 4000], ax
        mov     ax, [es:cursor + 2]
        mov     [es:held + 4002], ax
        pop     bx
        pop     es
        pop     ds
        ret

; Carry set while DOS is busy (the read came from inside DOS).
safe_to_write:
        push    es
        push    bx
        les     bx, [indos]
        cmp     byte [es:bx], 0
        pop     bx
        pop     es
        je      .ok
        stc
        ret
.ok:    clc
        ret

; Writes the 4004 bytes at DS:SI as the next snapshot file (DS = CS).
write_snapshot:
        mov     al, [snapno]
        aam                             ; AH tens, AL units
        add     ax, 3030h
        mov     [snapname + 7], ah
        mov     [snapname + 8], al
        inc     byte [snapno]
        mov     dx, snapname
        ; fall through
; Writes the 4004 bytes at DS:SI into the file named at DS:DX.
write_file:
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      .done
        mov     bx, ax
        mov     ah, 40h
        mov     cx, 4004
        mov     dx, si
        int     21h
        mov     ah, 3Eh
        int     21h
.done:  ret

held:   times 4004 db 0
timelog: times LOG_MAX * 2 dd 0
script: times SCRIPT_MAX dw 0
resident_end:

; ---- installation (not kept) -------------------------------------------------
keysname db     "C:\KEYS.BIN", 0
nokeys  db      "KEYFEED: cannot read C:\KEYS.BIN", 13, 10, "$"

install:
        mov     ax, 3D00h
        mov     dx, keysname
        int     21h
        jc      .fail
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, (SCRIPT_MAX - 1) * 2
        mov     dx, script
        int     21h
        mov     ah, 3Eh
        int     21h
        mov     ah, 34h
        int     21h
        mov     [indos], bx
        mov     [indos + 2], es
        mov     ax, 3516h
        int     21h
        mov     [old16], bx
        mov     [old16 + 2], es
        mov     ax, 351Ch
        int     21h
        mov     [old1c], bx
        mov     [old1c + 2], es
        mov     ax, 2516h
        mov     dx, int16
        int     21h
        mov     ax, 251Ch
        mov     dx, int1c
        int     21h
        ; Channel 0 counts down once per tick, evenly (mode 2, 65536).
        cli
        mov     al, 34h
        out     43h, al
        xor     al, al
        out     40h, al
        out     40h, al
        sti
        mov     dx, (resident_end - start + 100h + 15) / 16
        mov     ax, 3100h
        int     21h
.fail:
        mov     ah, 9
        mov     dx, nokeys
        int     21h
        mov     ax, 4C01h
        int     21h
