// Calls whose arguments are results of other calls, of both widths, with a
// callee's result passed on as a parameter of another width, and the same
// helper called in two arguments of one call.
int r1;
int r2;
char r3;
int r4;

// expect16 r1 = 12644
// expect16 r2 = 17920
// expect r3 = 132
// expect16 r4 = 12389

char lo8(int v)
{
    return v;
}

int widen(char a, char b)
{
    int w;
    w = a;
    w <<= 8;
    w = w | b;
    return w;
}

int addw(int a, int b)
{
    return a + b;
}

char sub8(char a, char b)
{
    return a - b;
}

void main(void)
{
    char x;
    x = 0x21;
    r1 = addw(widen(x, 0x43), widen(0x10, x));
    r2 = addw(lo8(0x1FF), widen(lo8(0x2345), 1));
    r3 = sub8(lo8(r1), lo8(r2)) + sub8(x, 1);
    r4 = widen(sub8(x, 0x22), lo8(r2)) + addw(r1, 1);
asm: end_of_test
    while (1) ;
}
