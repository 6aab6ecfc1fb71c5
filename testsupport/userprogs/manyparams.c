// Functions with many parameters of both widths, called with expressions,
// variables and numbers, their results used inside larger expressions.
int r1;
int r2;
char r3;
int r4;

// expect16 r1 = 7414
// expect16 r2 = 22820
// expect r3 = 254
// expect16 r4 = 4250

int weigh(char a, int b, char c, int d, char e, char f, int g, char h)
{
    int s;
    s = a * 3;
    s = s + b;
    s = s ^ c;
    s = s + d;
    s = s - e;
    s = s + f * h;
    s = s ^ g;
    return s;
}

char pick(char sel, char p0, char p1, char p2, char p3, char p4, char p5)
{
    switch (sel) {
    case 0:
        return p0;
    case 1:
        return p1;
    case 2:
        return p2;
    case 3:
        return p3;
    case 4:
        return p4;
    default:
        return p5;
    }
}

int blend(int x, int y, char wx, char wy)
{
    int t;
    int u;
    t = x / 16;
    t = t * wx;
    u = y / 16;
    u = u * wy;
    return t + u;
}

void main(void)
{
    char i;
    int base;
    base = 4000;
    r1 = weigh(7, 1000, 0x55, base, 3, 20, 0x0F0F, 9);
    r2 = 0;
    for (i = 0; i < 4; i++) {
        r2 = r2 + weigh(i, base, i * 3, 17, i + 1, 2, 0x00FF, i);
        base = base + 1111;
    }
    r3 = 0;
    for (i = 0; i < 8; i++) {
        r3 = r3 + pick(i, 1, 2, 4, 8, 16, 32) * 2;
    }
    r4 = blend(16000, 320, 3, 13) + blend(base, r1, 1, 1);
asm: end_of_test
    while (1) ;
}
