// 16-bit shifts by every kind of count, a rotate made of two shifts, byte
// swaps, and packing and unpacking of nibbles and bytes.
int v;
int rotl;
int rotr;
int swapped;
char hi;
char lo;
int packed;
char nib[4];

// expect16 rotl = 40493
// expect16 rotr = 11678
// expect16 swapped = 50611
// expect hi = 179
// expect lo = 197
// expect16 packed = 45764
// expect nib = 4 12 2 11
// expect16 v = 20497

int a1;
int a2;
int a3;
int a4;
int a5;
int a6;

// expect16 a1 = 26506
// expect16 a2 = 5752
// expect16 a3 = 57984
// expect16 a4 = 179
// expect16 a5 = 20480
// expect16 a6 = 1

void main(void)
{
    int t;
    int u;
    char i;
    v = 0xB3C5;
    a1 = v << 1;
    a2 = v >> 3;
    a3 = v << 7;
    a4 = v >> 8;
    a5 = v << 12;
    a6 = v >> 15;
    t = v << 3;
    u = v >> 13;
    rotl = t | u;
    t = v >> 5;
    u = v << 11;
    rotr = t | u;
    t = v << 8;
    u = v >> 8;
    swapped = t | u;
    hi = v >> 8;
    lo = v;
    packed = hi;
    packed <<= 8;
    packed = packed | lo;
    packed = packed ^ 0x0101;
    t = packed;
    for (i = 0; i < 4; i++) {
        nib[i] = t & 0x0F;
        t >>= 4;
    }
    for (i = 0; i < 5; i++) {
        v <<= 3;
        v >>= 1;
        v ^= 0x0055;
    }
asm: end_of_test
    while (1) ;
}
