// Comparisons of 16-bit values at the byte boundaries, both orders, both
// strictness, equal high bytes with differing low bytes and the reverse;
// and a search of the largest and smallest of a list of pairs of bytes.
const char hi_bytes[] = {0x01, 0x00, 0xFF, 0x01, 0x80, 0x7F, 0x00, 0x01};
const char lo_bytes[] = {0x00, 0xFF, 0xFF, 0x01, 0x00, 0xFF, 0x00, 0x00};

int largest;
int smallest;
char lt;
char le;
char gt;
char ge;
char eq;
char ne;

// expect16 largest = 65535
// expect16 smallest = 0
// expect lt = 74
// expect le = 74
// expect gt = 53
// expect ge = 53
// expect eq = 1
// expect ne = 126

int value(char i)
{
    int v;
    v = hi_bytes[i];
    v <<= 8;
    v = v | lo_bytes[i];
    return v;
}

void main(void)
{
    char i;
    char j;
    int a;
    int b;
    char bit;
    largest = 0;
    smallest = 0xFFFF;
    lt = 0;
    le = 0;
    gt = 0;
    ge = 0;
    eq = 0;
    ne = 0;
    for (i = 0; i < 8; i++) {
        a = value(i);
        if (a > largest) {
            largest = a;
        }
        if (a < smallest) {
            smallest = a;
        }
    }
    bit = 1;
    for (i = 0; i < 7; i++) {
        a = value(i);
        j = i + 1;
        b = value(j);
        if (a < b) {
            lt |= bit;
        }
        if (a <= b) {
            le |= bit;
        }
        if (a > b) {
            gt |= bit;
        }
        if (a >= b) {
            ge |= bit;
        }
        if (a == 256) {
            eq |= bit;
        }
        if (b != 0x00FF) {
            ne |= bit;
        }
        bit <<= 1;
    }
asm: end_of_test
    while (1) ;
}
