// CRC-8 (polynomial 0x07) over a string and over a const table, bit by bit,
// and a second one through a nibble table.
const char *message = "123456789";
const char block[] = {0x00, 0xFF, 0x55, 0xAA, 0x12, 0x34, 0x80, 0x01};
const char nibble_crc[] = {0x00, 0x07, 0x0E, 0x09, 0x1C, 0x1B, 0x12, 0x15, 0x38, 0x3F, 0x36, 0x31, 0x24, 0x23, 0x2A, 0x2D};

char crc;
char crc_block;
char crc_fast;
char length;

// expect crc = 244
// expect crc_block = 191
// expect crc_fast = 191
// expect length = 9

char crc8_byte(char c, char data)
{
    char bit;
    c = c ^ data;
    for (bit = 0; bit < 8; bit++) {
        if (c & 0x80) {
            c = (c << 1) ^ 0x07;
        } else {
            c <<= 1;
        }
    }
    return c;
}

char crc8_nibbles(char c, char data)
{
    char x;
    c = c ^ data;
    x = c >> 4;
    c = (c << 4) ^ nibble_crc[x];
    x = c >> 4;
    c = (c << 4) ^ nibble_crc[x];
    return c;
}

void main(void)
{
    char i;
    char ch;
    crc = 0;
    length = 0;
    while (1) {
        ch = message[length];
        if (ch == 0) {
            break;
        }
        crc = crc8_byte(crc, ch);
        length++;
    }
    crc_block = 0;
    crc_fast = 0;
    for (i = 0; i < 8; i++) {
        crc_block = crc8_byte(crc_block, block[i]);
        crc_fast = crc8_nibbles(crc_fast, block[i]);
    }
asm: end_of_test
    while (1) ;
}
