/* Exercises nested calls with mixed char and int arguments, int switches, inner scopes, goto and
   byte comparisons, leaving the results in globals. */
char c8, out8, nested, hops, fast, g1, g2, g3, g4, k;
int r16, w16, sw16, big;

char add1(char a) { return a + 1; }
int f6(char a, int b) { return b + a; }
int f5(char a, int b) { int r; r = f6(a + 1, b + 10); return r; }
int f4(char a, int b) { return f5(a + 1, b + 100); }
int f3(char a, int b) { int r; r = f4(a, b); return r + 1; }
int f2(char a, int b) { return f3(a, b + 1000); }
int f1(char a, int b) { int r; r = f2(a, b); return r; }
void none(void) { hops = hops + 1; }
int pick(int v)
{
    switch (v) {
    case 1: return 100;
    case 1000: return 2000;
    case 65535: return 7;
    default: return 9;
    }
}

void main(void)
{
    /* On the way down b becomes 51000, 51100 and 51110 and a becomes 5, so f6 returns 51115; f3
       adds 1 and r16 is 51116. */
    r16 = f1(3, 50000);
    out8 = add1(41);
    hops = 0;
    none(); none();
    w16 = pick(1000) + pick(1) + pick(65535) + pick(5);
    big = 0;
    sw16 = 300;
    switch (sw16) {
    /* 44 is the low byte of 300, so comparing that byte alone would land here. The full value
       falls from 300 into 301 and gives 6. */
    case 44: big = 1; break;
    case 300: big = big + 2;
    case 301: big = big + 4; break;
    default: big = 99;
    }
    nested = 0;
    {
        char a, b;
        a = 5;
        {
            int wide;
            wide = 1000;
            /* 1000 >> 8 is 3, so nested becomes 8. */
            b = wide >> 8;
        }
        nested = a + b;
    }
    k = 0;
again:
    k++;
    if (k != 5) goto again;
    fast = 0;
    g1 = 7; g2 = 7; g3 = 8;
    if (g1 == g2) fast = fast | 1;
    if (g1 != g3) fast = fast | 2;
    if (g1 == 7) fast = fast | 4;
    if (7 != g3) fast = fast | 8;
    if (g3 & 8) fast = fast | 16;
    /* 8 & 7 is 0 and g1 equals g2, so neither 64 nor 128 is added and fast ends as 31. */
    if (8 & g1) fast = fast | 64;
    if (g1 != g2) fast = fast | 128;
    g4 = 0;
    while (g4 != 10) g4++;
    c8 = 0;
    while (c8 == 0) c8 = 3;
asm: {
end_of_test
}
 asm goto end_of_test
}
