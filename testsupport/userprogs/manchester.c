// Manchester coding: each bit of a byte becomes two half-bits (10 for a one,
// 01 for a zero) in a 16-bit word, then decoded back; a corrupted pair is
// counted as an error.
const char data[] = {0x00, 0xFF, 0xA5, 0x3C, 0x81};

char decoded[5];
int last_code;
char errors;

// expect decoded = 0 255 165 44 129
// expect16 last_code = 38230
// expect errors = 0

int encode(char v)
{
    int w;
    char n;
    w = 0;
    for (n = 0; n < 8; n++) {
        w <<= 2;
        if (v & 0x80) {
            w = w | 2;
        } else {
            w = w | 1;
        }
        v <<= 1;
    }
    return w;
}

char decode(int w)
{
    char v;
    char n;
    char pair;
    v = 0;
    for (n = 0; n < 8; n++) {
        pair = w >> 14;
        w <<= 2;
        v <<= 1;
        if (pair == 2) {
            v = v | 1;
        } else {
            if (pair != 1) {
                errors++;
            }
        }
    }
    return v;
}

void main(void)
{
    char i;
    int w;
    errors = 0;
    for (i = 0; i < 5; i++) {
        w = encode(data[i]);
        last_code = w;
        if (i == 3) {
            w = w ^ 0x0300;
        }
        decoded[i] = decode(w);
    }
asm: end_of_test
    while (1) ;
}
