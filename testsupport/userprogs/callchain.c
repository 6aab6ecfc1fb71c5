// A chain of calls without recursion, four levels deep, each level doing
// its own arithmetic on the result of the next and on its own locals.
int total;
char levels;
char last;

// expect16 total = 11100
// expect levels = 11
// expect last = 144

char level4(char v)
{
    levels++;
    return (v * 3) & 0x7F;
}

char level3(char v)
{
    char own;
    own = v + 1;
    return level4(own) + own;
}

int level2(char v)
{
    int w;
    w = level3(v);
    w = w * 5;
    return w;
}

int level1(char v, int base)
{
    int r;
    r = level2(v);
    r = r + base;
    return r;
}

void main(void)
{
    char i;
    total = 0;
    levels = 0;
    for (i = 0; i < 10; i++) {
        total = total + level1(i, 1000);
    }
    last = level3(99);
asm: end_of_test
    while (1) ;
}
