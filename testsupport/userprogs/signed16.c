// Signed-looking 16-bit arithmetic written with unsigned ints: negation as
// 0 - x, the sign as the top bit, an absolute value, a signed comparison,
// sign-extension of a byte, and a running balance that goes below zero.
int balance;
int minimum;
int absval;
char negatives;
int extended;
char less;
const char moves[] = {100, 200, 50, 10, 250, 5, 30, 70};
const char kinds[] = {1, 0, 0, 1, 0, 0, 1, 1};

// expect16 balance = 65261
// expect16 minimum = 65161
// expect16 absval = 375
// expect negatives = 7
// expect16 extended = 65531
// expect less = 1

// 1 when a < b read as signed 16-bit values.
char signed_less(int a, int b)
{
    int fa;
    int fb;
    fa = a ^ 0x8000;
    fb = b ^ 0x8000;
    if (fa < fb) {
        return 1;
    }
    return 0;
}

int sign_extend(char c)
{
    int r;
    r = c;
    if (c & 0x80) {
        r |= 0xFF00;
    }
    return r;
}

void main(void)
{
    char i;
    int m;
    balance = 20;
    minimum = 20;
    negatives = 0;
    less = 0;
    for (i = 0; i < 8; i++) {
        m = moves[i];
        if (kinds[i]) {
            balance = balance + m;
        } else {
            balance = balance - m;
        }
        if (balance & 0x8000) {
            negatives++;
        }
        if (signed_less(balance, minimum)) {
            minimum = balance;
        }
    }
    if (minimum & 0x8000) {
        absval = 0 - minimum;
    } else {
        absval = minimum;
    }
    extended = sign_extend(0xF6);
    extended = extended + sign_extend(0x05);
    less = signed_less(0xFFFF, 1);
    less = less + signed_less(1, 0xFFFF) * 2;
asm: end_of_test
    while (1) ;
}
