// Pseudo-random numbers: a 16-bit Galois shift register, a xorshift of 16
// bits, and a linear congruential byte generator; their sequences are
// folded into checks and a histogram of the top bits.
int galois;
int xs;
char lcg;
int check;
char hist[4];
int period_seen;

// expect16 galois = 12107
// expect16 xs = 52004
// expect lcg = 61
// expect16 check = 27694
// expect hist = 70 79 72 79
// expect16 period_seen = 2000

int galois_next(int s)
{
    char low;
    low = s & 1;
    s >>= 1;
    if (low) {
        s = s ^ 0xB400;
    }
    return s;
}

int xorshift(int s)
{
    int t;
    t = s << 7;
    s = s ^ t;
    t = s >> 9;
    s = s ^ t;
    t = s << 8;
    s = s ^ t;
    return s;
}

void main(void)
{
    int n;
    char k;
    galois = 0xACE1;
    xs = 1;
    lcg = 17;
    check = 0;
    for (k = 0; k < 4; k++) {
        hist[k] = 0;
    }
    for (n = 0; n < 300; n++) {
        galois = galois_next(galois);
        xs = xorshift(xs);
        lcg = lcg * 5 + 3;
        check = check ^ galois;
        check = check + xs;
        k = lcg >> 6;
        ++hist[k];
    }
    period_seen = 0;
    n = 0x0001;
    while (1) {
        n = galois_next(n);
        period_seen++;
        if (n == 1) {
            break;
        }
        if (period_seen == 2000) {
            break;
        }
    }
asm: end_of_test
    while (1) ;
}
