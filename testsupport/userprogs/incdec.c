// Pre- and post-increment and decrement in expressions: values used before
// or after the step, in indexes, in sums, in calls and in conditions.
char a;
char b;
char i;
int n;
char buf[6];
char r[6];
char loops;

// expect a = 8
// expect b = 9
// expect i = 6
// expect16 n = 257
// expect buf = 0 3 6 9 12 15
// expect r = 15 17 3 16 14 18
// expect loops = 34

char twice(char v)
{
    return v + v;
}

void main(void)
{
    char k;
    a = 5;
    b = 10;
    n = 0x00FF;
    r[0] = a++ + b;
    r[1] = ++a + b;
    r[2] = b-- - a;
    r[3] = --b * 2;
    r[4] = twice(a++);
    r[5] = twice(++b);
    n++;
    n++;
    ++n;
    n--;
    i = 0;
    k = 0;
    while (i < 6) {
        buf[i++] = k;
        k = k + 3;
    }
    loops = 0;
    k = 4;
    while (k-- != 0) {
        loops++;
    }
    k = 4;
    while (--k != 0) {
        loops = loops + 10;
    }
asm: end_of_test
    while (1) ;
}
