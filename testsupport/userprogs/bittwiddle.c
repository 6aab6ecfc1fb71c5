// Bit counting and reordering: parity, population count, the bit reversal
// of a byte, a nibble swap, the lowest set bit, and a 16-bit rotate through
// the carry written with shifts.
char parity_of[4];
char pop[4];
char rev[4];
char swapped[4];
char lowest[4];
int rot;

// expect parity_of = 0 0 1 1
// expect pop = 0 2 7 3
// expect rev = 0 129 239 52
// expect swapped = 0 24 127 194
// expect lowest = 8 0 0 2
// expect16 rot = 33840

const char values[] = {0x00, 0x81, 0xF7, 0x2C};

char reverse(char v)
{
    char r;
    char n;
    r = 0;
    for (n = 0; n < 8; n++) {
        r <<= 1;
        r = r | (v & 1);
        v >>= 1;
    }
    return r;
}

char lowest_bit(char v)
{
    char n;
    if (v == 0) {
        return 8;
    }
    n = 0;
    while ((v & 1) == 0) {
        v >>= 1;
        n++;
    }
    return n;
}

void main(void)
{
    char i;
    char v;
    char p;
    char c;
    char t;
    int top;
    for (i = 0; i < 4; i++) {
        v = values[i];
        p = v ^ (v >> 4);
        p = p ^ (p >> 2);
        p = p ^ (p >> 1);
        parity_of[i] = p & 1;
        c = 0;
        t = v;
        while (t != 0) {
            t = t & (t - 1);
            c++;
        }
        pop[i] = c;
        rev[i] = reverse(v);
        swapped[i] = (v << 4) | (v >> 4);
        lowest[i] = lowest_bit(v);
    }
    rot = 0x8421;
    for (i = 0; i < 5; i++) {
        top = rot >> 15;
        rot <<= 1;
        rot = rot | top;
    }
asm: end_of_test
    while (1) ;
}
