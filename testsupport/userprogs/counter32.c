// A 32-bit counter kept in two ints with the carry done by hand, a 32-bit
// sum of 16-bit values, and a 24-bit accumulator in three bytes.
int low;
int high;
int sum_lo;
int sum_hi;
char acc0;
char acc1;
char acc2;

// expect16 low = 24
// expect16 high = 2
// expect16 sum_lo = 33518
// expect16 sum_hi = 17
// expect acc0 = 34
// expect acc1 = 131
// expect acc2 = 1

void add32(int v)
{
    int before;
    before = sum_lo;
    sum_lo = sum_lo + v;
    if (sum_lo < before) {
        sum_hi++;
    }
}

void add24(char v)
{
    char old;
    old = acc0;
    acc0 = acc0 + v;
    if (acc0 < old) {
        acc1++;
        if (acc1 == 0) {
            acc2++;
        }
    }
}

void main(void)
{
    int n;
    int v;
    low = 0xFFF0;
    high = 0x0001;
    for (n = 0; n < 40; n++) {
        low++;
        if (low == 0) {
            high++;
        }
    }
    sum_lo = 0;
    sum_hi = 0;
    v = 50000;
    for (n = 0; n < 20; n++) {
        add32(v);
        v = v + 777;
    }
    acc0 = 0xF0;
    acc1 = 0xFF;
    acc2 = 0;
    for (n = 0; n < 300; n++) {
        add24(n);
    }
asm: end_of_test
    while (1) ;
}
