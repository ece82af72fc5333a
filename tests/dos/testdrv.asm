; TESTDRV.COM: a resident TALVORN driver for tests of the DOS program.
;
; It hooks INT 14h and answers, for the four ports of the example state
; (examples/talvorn-driver.state), function 1Bh (information block, its
; identification text in this program's own segment), 1Fh (AL 0 reads, AL 1
; writes the line-control word of an open port) and 22h (takes a port's
; nine settings); everything else goes to the former handler, so a closed
; port does not answer. After each change it writes its state to
; C:\TESTDRV.BIN for the tests: the line-control words of ports 0 to 3, the
; number of 22h calls kept (at most 8), then for each the port (DX) and the
; nine words of its block.
        org     100h
        cpu     386

start:  jmp     install

old14   dd      0
idtext  db      "TALVORN emulated driver 1.00", 0
statename db    "C:\TESTDRV.BIN", 0

; Per port: open, baud, lines, inbuf, infree, outbuf, outfree.
PORT_SIZE       equ     12
ports:
        db      1, 2
        dw      0001h, 2048, 1990, 2048, 2048
        db      1, 7
        dw      0000h, 1024, 1024, 1024, 1000
        db      0, 0
        dw      0000h, 512, 512, 512, 512
        db      1, 227
        dw      0003h, 4096, 4096, 4096, 4096

block:  times 19 db 0

; The state file's contents.
state:
lines   dw      0, 0, 0, 0
nsets   dw      0
sets:   times 8 * 10 dw 0
state_end:

int14:
        cmp     dx, 4
        jae     .pass
        cmp     ah, 1Bh
        je      info
        cmp     ah, 1Fh
        je      linectl
        cmp     ah, 22h
        je      settings
.pass:
        jmp     far [cs:old14]

; ES:DI block, CX bytes at most; AX = bytes given.
info:
        push    ds
        push    si
        push    bx
        push    cx
        push    di
        push    cs
        pop     ds
        mov     bx, dx
        imul    bx, bx, PORT_SIZE
        add     bx, ports
        mov     word [block], 19
        mov     word [block + 2], 0105h
        mov     word [block + 4], idtext
        mov     [block + 6], cs
        mov     ax, [bx + 4]
        mov     [block + 8], ax
        mov     ax, [bx + 6]
        mov     [block + 10], ax
        mov     ax, [bx + 8]
        mov     [block + 12], ax
        mov     ax, [bx + 10]
        mov     [block + 14], ax
        mov     word [block + 16], 1950h
        mov     al, [bx + 1]
        mov     [block + 18], al
        cmp     cx, 19
        jbe     .count
        mov     cx, 19
.count:
        mov     ax, cx
        mov     si, block
        cld
        rep     movsb
        pop     di
        pop     cx
        pop     bx
        pop     si
        pop     ds
        iret

linectl:
        push    si
        mov     si, dx
        imul    si, si, PORT_SIZE
        cmp     byte [cs:ports + si], 0
        je      .closed
        cmp     al, 0
        je      .read
        cmp     al, 1
        jne     .closed
        mov     [cs:ports + si + 2], bx
        pop     si
        xor     ax, ax
        call    save_state
        iret
.read:
        mov     bx, [cs:ports + si + 2]
        pop     si
        xor     ax, ax
        iret
.closed:
        pop     si
        jmp     far [cs:old14]

; ES:DI: nine words.
settings:
        push    ds
        push    es
        push    si
        push    di
        push    cx
        push    bx
        ; ds:si = caller's block, es:di = our record
        push    es
        pop     ds
        mov     si, di
        push    cs
        pop     es
        mov     bx, [es:nsets]
        cmp     bx, 8
        jae     .full
        imul    di, bx, 20
        add     di, sets
        mov     [es:di], dx
        add     di, 2
        mov     cx, 9
        cld
        rep     movsw
        inc     word [es:nsets]
.full:
        pop     bx
        pop     cx
        pop     di
        pop     si
        pop     es
        pop     ds
        xor     ax, ax
        call    save_state
        iret

; Writes the state file; every register is kept.
save_state:
        pusha
        push    ds
        push    cs
        pop     ds
        mov     si, ports + 2
        mov     di, lines
        mov     cx, 4
.copy:  mov     ax, [si]
        mov     [di], ax
        add     si, PORT_SIZE
        add     di, 2
        loop    .copy
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, statename
        int     21h
        jc      .done
        mov     bx, ax
        mov     ah, 40h
        mov     cx, state_end - state
        mov     dx, state
        int     21h
        mov     ah, 3Eh
        int     21h
.done:  pop     ds
        popa
        ret

resident_end:

install:
        call    save_state
        mov     ax, 3514h
        int     21h
        mov     [old14], bx
        mov     [old14 + 2], es
        mov     ax, 2514h
        mov     dx, int14
        int     21h
        mov     dx, (resident_end - start + 100h + 15) / 16
        mov     ax, 3100h
        int     21h
