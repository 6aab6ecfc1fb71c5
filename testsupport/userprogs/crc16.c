// CRC-16 (polynomial 0x1021, start 0xFFFF) over a string, bit by bit with
// 16-bit shifts and exclusive or, and a 16-bit Fletcher-style sum.
const char *text = "123456789";

int crc;
int sum1;
int sum2;
char bytes;

// expect16 crc = 10673
// expect16 sum1 = 222
// expect16 sum2 = 30
// expect bytes = 9

int crc16_update(int c, char data)
{
    char bit;
    int d;
    d = data;
    d <<= 8;
    c = c ^ d;
    for (bit = 0; bit < 8; bit++) {
        if (c & 0x8000) {
            c = c << 1;
            c = c ^ 0x1021;
        } else {
            c = c << 1;
        }
    }
    return c;
}

void main(void)
{
    char ch;
    crc = 0xFFFF;
    sum1 = 0;
    sum2 = 0;
    bytes = 0;
    while (1) {
        ch = text[bytes];
        if (ch == 0) {
            break;
        }
        crc = crc16_update(crc, ch);
        sum1 = (sum1 + ch) % 255;
        sum2 = (sum2 + sum1) % 255;
        bytes++;
    }
asm: end_of_test
    while (1) ;
}
