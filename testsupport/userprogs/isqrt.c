// Integer square roots of 16-bit values by the bit-by-bit method, and a
// check that each root r satisfies r*r <= v < (r+1)*(r+1).
const char inputs_lo[] = {0x00, 0x01, 0x10, 0x63, 0xFF, 0x00, 0x39, 0xFF};
const char inputs_hi[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x30, 0xFF};

char roots[8];
char bad;

// expect roots = 0 1 4 9 15 16 111 255
// expect bad = 0

char isqrt(int v)
{
    int res;
    int bit;
    int t;
    res = 0;
    bit = 0x4000;
    while (bit > v) {
        bit >>= 2;
    }
    while (bit != 0) {
        t = res + bit;
        if (v >= t) {
            v = v - t;
            res >>= 1;
            res = res + bit;
        } else {
            res >>= 1;
        }
        bit >>= 2;
    }
    return res;
}

void main(void)
{
    char i;
    int v;
    int sq;
    int next;
    char r;
    bad = 0;
    for (i = 0; i < 8; i++) {
        v = inputs_hi[i];
        v <<= 8;
        v = v | inputs_lo[i];
        r = isqrt(v);
        roots[i] = r;
        sq = r * r;
        if (sq > v) {
            bad++;
        }
        next = r + 1;
        next = next * next;
        if (r != 255) {
            if (next <= v) {
                bad++;
            }
        }
    }
asm: end_of_test
    while (1) ;
}
