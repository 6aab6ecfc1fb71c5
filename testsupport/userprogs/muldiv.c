// 16-bit products, quotients and remainders by constants and by variables,
// as a user converts units: averages, scaling, digit splitting.
int w;
int d;
int q1;
int r1;
int q2;
int r2;
int p1;
int p2;
int p3;
char cq;
char cr;
int mix;
int avg;

// expect16 q1 = 543
// expect16 r1 = 21
// expect16 q2 = 54
// expect16 r2 = 321
// expect16 p1 = 7400
// expect16 p2 = 31891
// expect16 p3 = 37000
// expect cq = 5
// expect cr = 15
// expect16 mix = 54321
// expect16 avg = 4999

void main(void)
{
    char c;
    char k;
    char i;
    int t;
    w = 54321;
    d = 1000;
    q1 = w / 100;
    r1 = w % 100;
    q2 = w / d;
    r2 = w % d;
    c = 37;
    k = 200;
    p1 = c * k;
    p2 = w * 3;
    p3 = d * c;
    cq = k / c;
    cr = k % c;
    t = w / c;
    mix = t * c;
    t = w % c;
    mix = mix + t;
    avg = 0;
    t = 0;
    for (i = 1; i < 9; i++) {
        t = t + i * 1111;
    }
    avg = t / 8;
    d = 7;
    w = w / d;
    w = w % 1000;
    d = 0;
    t = w / 256;
    t = t * 256;
    w = w - t;
asm: end_of_test
    while (1) ;
}
