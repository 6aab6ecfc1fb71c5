// Packed BCD arithmetic: the conversion built-ins, a four-digit BCD adder
// with decimal carries, and a BCD down-counter with borrows.
char b1;
char c1;
char sum_lo;
char sum_hi;
char down_lo;
char down_hi;
char carry_out;
char conv[4];

// expect b1 = 89
// expect c1 = 47
// expect sum_lo = 48
// expect sum_hi = 33
// expect down_lo = 120
// expect down_hi = 0
// expect carry_out = 0
// expect conv = 0 153 10 73

char carry;

char bcd_add(char a, char b)
{
    char lo;
    char hi;
    lo = (a & 0x0F) + (b & 0x0F) + carry;
    hi = (a >> 4) + (b >> 4);
    if (lo > 9) {
        lo = lo - 10;
        hi++;
    }
    carry = 0;
    if (hi > 9) {
        hi = hi - 10;
        carry = 1;
    }
    return (hi << 4) | lo;
}

void main(void)
{
    char i;
    b1 = char_to_bcd(59);
    c1 = bcd_to_char(0x47);
    conv[0] = char_to_bcd(0);
    conv[1] = char_to_bcd(99);
    conv[2] = bcd_to_char(0x10);
    conv[3] = bcd_to_char(char_to_bcd(73));
    sum_lo = 0x99;
    sum_hi = 0x09;
    for (i = 0; i < 13; i++) {
        carry = 0;
        sum_lo = bcd_add(sum_lo, 0x87);
        sum_hi = bcd_add(sum_hi, 0x00);
    }
    carry_out = carry;
    down_lo = 0x05;
    down_hi = 0x01;
    for (i = 0; i < 27; i++) {
        if (down_lo == 0) {
            down_lo = 0x99;
            if (down_hi == 0) {
                down_hi = 0x99;
            } else {
                if ((down_hi & 0x0F) == 0) {
                    down_hi = down_hi - 7;
                } else {
                    down_hi--;
                }
            }
        } else {
            if ((down_lo & 0x0F) == 0) {
                down_lo = down_lo - 7;
            } else {
                down_lo--;
            }
        }
    }
asm: end_of_test
    while (1) ;
}
