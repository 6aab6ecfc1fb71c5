// Compound assignments on chars and ints: shifts, and, or, exclusive or,
// with numbers and with variables, in loops and in functions' parameters.
char c;
char mk;
int w;
int x;
char log[6];

// expect c = 46
// expect mk = 194
// expect16 w = 10252
// expect16 x = 6144
// expect log = 1 1 9 1 1 9

char mangle(char a, char b)
{
    a ^= b;
    a <<= 1;
    a |= 1;
    b >>= 2;
    a &= b;
    return a;
}

void main(void)
{
    char i;
    int k;
    c = 0x5A;
    mk = 0x0F;
    w = 0x1234;
    x = 0xFFFF;
    k = 0x00F0;
    c <<= 2;
    c |= mk;
    c ^= 0x33;
    c >>= 1;
    c &= 0x7E;
    w <<= 4;
    w |= k;
    w ^= 0x8001;
    w >>= 2;
    x &= w;
    x ^= k;
    x <<= 9;
    for (i = 0; i < 6; i++) {
        mk ^= i;
        mk <<= 1;
        log[i] = mangle(mk, c);
    }
    w &= 0xFF0F;
asm: end_of_test
    while (1) ;
}
