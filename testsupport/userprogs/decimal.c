// A 16-bit value printed as five decimal digits with leading blanks, by
// division and by repeated subtraction of powers of ten, and read back.
char digits[5];
char digits2[5];
int back;
char shown;

// expect digits = 32 32 57 48 55
// expect digits2 = 54 48 53 49 56
// expect16 back = 60518
// expect shown = 57

const char pow_lo[] = {0x10, 0xE8, 0x64, 0x0A, 0x01};
const char pow_hi[] = {0x27, 0x03, 0x00, 0x00, 0x00};

void by_division(int v)
{
    char i;
    i = 5;
    while (i != 0) {
        i--;
        digits[i] = (v % 10) + '0';
        v = v / 10;
    }
    i = 0;
    while (i < 4) {
        if (digits[i] != '0') {
            break;
        }
        digits[i] = ' ';
        i++;
    }
}

void by_subtraction(int v)
{
    char i;
    char d;
    int p;
    for (i = 0; i < 5; i++) {
        p = pow_hi[i];
        p <<= 8;
        p = p | pow_lo[i];
        d = '0';
        while (v >= p) {
            v = v - p;
            d++;
        }
        digits2[i] = d;
    }
}

int parse(void)
{
    char i;
    char c;
    int v;
    v = 0;
    for (i = 0; i < 5; i++) {
        c = digits2[i];
        v = v * 10;
        v = v + c;
        v = v - '0';
    }
    return v;
}

void main(void)
{
    by_division(907);
    by_subtraction(60518);
    back = parse();
    shown = digits[2];
asm: end_of_test
    while (1) ;
}
