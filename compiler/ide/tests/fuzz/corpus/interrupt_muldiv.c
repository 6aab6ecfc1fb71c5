// Multiplies and divides both in the main loop and in a timer interrupt, which can land in the
// middle of main's arithmetic. Each side adds to its own sums, and hits counts the interrupts that
// came while busy was set.
char a, b, q, r, n, busy, ia, ib, iq;
int x, y, p, px, qx, rx, sp, sq, sr, spx, sqx, srx;
int ip, ipsum, iqsum, icount, hits;

void interrupt(void)
{
    INTCON = INTCON & 0xFB;
    icount = icount + 1;
    if (busy) hits = hits + 1;
    ip = ia * ib;
    ipsum = ipsum + ip;
    // ia runs 1, 3, 5, 7, so every second interrupt returns early. This path must advance ia too,
    // or it would be taken forever.
    if (ia & 2) {
        ia = ia + 2;
        ib = ib + 7;
        return;
    }
    // ia starts at 1 and grows by 2, so it stays odd even when it wraps, and the divisor is never
    // zero.
    iq = ib / ia;
    iqsum = iqsum + iq;
    ia = ia + 2;
    ib = ib + 7;
}

void main(void)
{
    ia = 1; ib = 200;
    a = 3; b = 1; x = 1000; y = 3;
    // TMR0 on the instruction clock divided by 4: an interrupt every 1024
    // cycles.
    asm {
        bsf STATUS, RP0
        movlw 0xC1
        movwf OPTION_REG
        bcf STATUS, RP0
    }
    TMR0 = 0;
    INTCON = 0xA0;
    for (n = 0; n < 200; n++) {
        busy = 1;
        p = a * b;
        q = a / b;
        r = a % b;
        px = x * y;
        qx = x / y;
        rx = x % y;
        busy = 0;
        sp = sp + p; sq = sq + q; sr = sr + r;
        spx = spx + px; sqx = sqx + qx; srx = srx + rx;
        a = a + 37; b = b + 11; x = x + 4321; y = y + 97;
    }
    INTCON = 0;
asm: {
end_of_test
}
    asm goto end_of_test
}
