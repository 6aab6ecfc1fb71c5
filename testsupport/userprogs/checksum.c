// Checksums over a const table: an 8-bit sum and its two's complement, a
// 16-bit sum, an exclusive or, and a check that the complement sums to 0.
const char frame[] = {0x3A, 0x10, 0x00, 0x00, 0x00, 0x0C, 0x94, 0x5C, 0x00, 0x0C, 0x94, 0x79, 0x00, 0x0C, 0x94, 0x79, 0x00, 0x0C, 0x94, 0x79, 0x00};

char sum8;
char twos;
int sum16;
char xor8;
char verify;
char big;

// expect sum8 = 87
// expect twos = 169
// expect16 sum16 = 1111
// expect xor8 = 53
// expect verify = 0
// expect big = 4

void main(void)
{
    char i;
    char b;
    sum8 = 0;
    sum16 = 0;
    xor8 = 0;
    big = 0;
    for (i = 1; i < 21; i++) {
        b = frame[i];
        sum8 = sum8 + b;
        sum16 = sum16 + b;
        xor8 ^= b;
        if (b > 0x80) {
            big++;
        }
    }
    twos = 0 - sum8;
    verify = sum8 + twos;
asm: end_of_test
    while (1) ;
}
