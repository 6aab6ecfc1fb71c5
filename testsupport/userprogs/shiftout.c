// Bit-banging: bytes are clocked out MSB first into a simulated 16-bit
// shift register (data pin, clock pin in a port image), then clocked back
// LSB first.
char port;
int shreg;
char clocks;
char back[3];
char words[3] = {0xA5, 0x3C, 0x81};

// expect port = 81
// expect16 shreg = 0
// expect clocks = 24
// expect back = 204 142 0

void clock_pulse(void)
{
    port |= 0x02;
    shreg = shreg << 1;
    if (port & 0x01) {
        shreg |= 1;
    }
    clocks++;
    port &= 0xFD;
}

void shift_out(char v)
{
    char mask;
    mask = 0x80;
    while (mask != 0) {
        if (v & mask) {
            port |= 0x01;
        } else {
            port &= 0xFE;
        }
        clock_pulse();
        mask >>= 1;
    }
}

char shift_in(void)
{
    char v;
    char n;
    v = 0;
    for (n = 0; n < 8; n++) {
        v >>= 1;
        if (shreg & 0x8000) {
            v |= 0x80;
        }
        shreg <<= 1;
    }
    return v;
}

void main(void)
{
    char i;
    port = 0x50;
    shreg = 0;
    clocks = 0;
    for (i = 0; i < 3; i++) {
        shift_out(words[i]);
    }
    shreg = shreg ^ 0x0FF0;
    back[0] = shift_in();
    back[1] = shift_in();
    back[2] = shift_in();
asm: end_of_test
    while (1) ;
}
