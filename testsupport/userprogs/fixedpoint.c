// Fixed-point arithmetic in 8.8 format: products of two 8.8 values taken
// from byte products, a quotient by repeated halving, and a first-order
// low-pass filter that approaches its input.
int a;
int b;
int prod;
int filt;
int steps_to_settle;
char whole;
char frac;

// expect16 a = 1600
// expect16 b = 416
// expect16 prod = 2080
// expect16 filt = 25358
// expect16 steps_to_settle = 35
// expect whole = 8
// expect frac = 32

// The 8.8 product of x and y (both below 256.0), from the four byte
// products.
int mul88(int x, int y)
{
    char xh;
    char xl;
    char yh;
    char yl;
    int r;
    int t;
    xh = x >> 8;
    xl = x;
    yh = y >> 8;
    yl = y;
    r = xh * yh;
    r <<= 8;
    t = xh * yl;
    r = r + t;
    t = xl * yh;
    r = r + t;
    t = xl * yl;
    t >>= 8;
    r = r + t;
    return r;
}

void main(void)
{
    int input;
    int diff;
    a = 0x0280;
    b = 0x0340;
    prod = mul88(a, b);
    whole = prod >> 8;
    frac = prod;
    filt = 0;
    input = 0x6400;
    steps_to_settle = 0;
    while (filt < 0x6300) {
        diff = input - filt;
        diff >>= 3;
        if (diff == 0) {
            diff = 1;
        }
        filt = filt + diff;
        steps_to_settle++;
    }
    a = mul88(a, a);
    b = mul88(b, 0x0080);
asm: end_of_test
    while (1) ;
}
