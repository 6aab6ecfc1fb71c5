// A four-digit seven-segment display: a 16-bit count is split into digits,
// each digit coded through a segment table, blanking leading zeros, with
// the decimal point on one digit; the multiplexed frames are summed.
const char segments[] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

char frame[4];
int lit;
char dp_at;

// expect frame = 0 102 191 109
// expect16 lit = 81
// expect dp_at = 2

char count_bits(char v)
{
    char n;
    n = 0;
    while (v != 0) {
        if (v & 1) {
            n++;
        }
        v >>= 1;
    }
    return n;
}

void show(int value, char point)
{
    char i;
    char d;
    char leading;
    i = 4;
    while (i != 0) {
        i--;
        d = value % 10;
        value = value / 10;
        frame[i] = segments[d];
    }
    leading = 1;
    for (i = 0; i < 3; i++) {
        if (leading) {
            if (frame[i] == 0x3F) {
                frame[i] = 0;
            } else {
                leading = 0;
            }
        }
    }
    if (point < 4) {
        frame[point] = frame[point] | 0x80;
        dp_at = point;
    }
}

void main(void)
{
    int v;
    char i;
    lit = 0;
    dp_at = 255;
    v = 7;
    while (v < 9000) {
        show(v, 9);
        for (i = 0; i < 4; i++) {
            lit = lit + count_bits(frame[i]);
        }
        v = v * 3;
    }
    show(405, 2);
asm: end_of_test
    while (1) ;
}
