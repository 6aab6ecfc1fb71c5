// Locals of main and of a caller that must keep their values across calls
// of functions that have locals and parameters of their own, and results of
// calls with several parameters used inside expressions.
char outer_a;
char outer_b;
int outer_w;
int result;
char small;

// expect outer_a = 76
// expect outer_b = 200
// expect16 outer_w = 1385
// expect16 result = 12095
// expect small = 137

char mix3(char a, char b, char c)
{
    char t;
    char u;
    t = a ^ b;
    u = t + c;
    return u;
}

int scale(int v, char num, char den)
{
    int p;
    p = v * num;
    p = p / den;
    return p;
}

char middle(char x, char y)
{
    char keep;
    char r;
    keep = x + y;
    r = mix3(x, y, 7);
    r = r + keep;
    return r;
}

void main(void)
{
    char a;
    char b;
    int w;
    char i;
    a = 11;
    b = 200;
    w = 1000;
    result = 0;
    for (i = 0; i < 5; i++) {
        result = result + mix3(a, b, i) * 3;
        result = result + scale(w, 3, 2);
        small = middle(a, i) + mix3(i, i, i);
        a = a + 13;
        w = w + 77;
    }
    outer_a = a;
    outer_b = b;
    outer_w = w;
asm: end_of_test
    while (1) ;
}
