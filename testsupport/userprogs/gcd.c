// Greatest common divisors by remainders and by subtraction, least common
// multiples, and reducing fractions, in 16 bits.
int g1;
int g2;
int g3;
int l1;
int num;
int den;
char steps;

// expect16 g1 = 1
// expect16 g2 = 21
// expect16 g3 = 252
// expect16 l1 = 840
// expect16 num = 5
// expect16 den = 13
// expect steps = 34

int gcd(int a, int b)
{
    int t;
    while (b != 0) {
        t = a % b;
        a = b;
        b = t;
        steps++;
    }
    return a;
}

int gcd_sub(int a, int b)
{
    while (a != b) {
        if (a > b) {
            a = a - b;
        } else {
            b = b - a;
        }
    }
    return a;
}

void main(void)
{
    int g;
    steps = 0;
    g1 = gcd(46368, 28657);
    g2 = gcd(1071, 462);
    g3 = gcd_sub(3528, 3780);
    g = gcd(84, 120);
    l1 = 84 / g;
    l1 = l1 * 120;
    num = 2310;
    den = 6006;
    g = gcd(num, den);
    num = num / g;
    den = den / g;
asm: end_of_test
    while (1) ;
}
