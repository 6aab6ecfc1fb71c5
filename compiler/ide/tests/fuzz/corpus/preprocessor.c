// Directives, constant tables, a RAM pointer and built-in calls.
#pragma CLOCK_FREQ 4000000
#define LIMIT 10
#define STEP 3
#define USE_TABLE
#ifdef __SDCC
#define u8 unsigned char
#else
#define u8 char
#endif
u8 count, total, idx;
char buf[4] = {1, 2};
char *p;
#ifdef USE_TABLE
const char table[] = {5, 10, 15, 20};
#endif
#ifndef LIMIT
#define LIMIT 20
#endif
int wide;
char sum(char a, int b)
{
    return a + b;
}
void main(void)
{
    count = 0;
    total = 0;
    for (idx = 0; idx < LIMIT; idx++)
    {
        // The mask cycles through the four entries: two rounds of 50, then 5 and 10, make total
        // 115.
        total = total + table[idx & STEP];
        count++;
    }
    wide = total * 300;
    // wide is 34500; adding 10 gives 34510, and the char result keeps its low byte, 206.
    buf[1] = sum(count, wide);
    *p = buf[1];
    switch (count)
    {
    case 1: total = 7; break;
    case 'a': total = 8; break;
    default: break;
    }
    asm nop
    while (1);
}
