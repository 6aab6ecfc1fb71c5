// Arithmetic at its edges: 16-bit products that wrap, quotients and
// remainders with divisors larger than, equal to and one below the
// dividend, divisors of 1 and 255 and 256, and char results of int
// operations.
int wrap1;
int wrap2;
int qa;
int qb;
int qc;
int rem_a;
int rem_b;
int rem_c;
char c1;
char c2;
char c3;
int big;

// expect16 wrap1 = 54464
// expect16 wrap2 = 1
// expect16 qa = 0
// expect16 qb = 1
// expect16 qc = 1
// expect16 rem_a = 1234
// expect16 rem_b = 0
// expect16 rem_c = 1
// expect c1 = 1
// expect c2 = 0
// expect c3 = 255
// expect16 big = 65534

void main(void)
{
    int a;
    int b;
    char k;
    a = 40000;
    b = 3;
    wrap1 = a * b;
    a = 0xFFFF;
    wrap2 = a * a;
    a = 1234;
    b = 1235;
    qa = a / b;
    rem_a = a % b;
    b = 1234;
    qb = a / b;
    rem_b = a % b;
    b = 1233;
    qc = a / b;
    rem_c = a % b;
    a = 65535;
    b = 256;
    big = a / b;
    big = big + a % b;
    b = 1;
    big = big + a / b;
    k = 255;
    c1 = a / k;
    c2 = a % k;
    k = 1;
    c3 = a / k;
    a = 255;
    big = big + a * a;
asm: end_of_test
    while (1) ;
}
