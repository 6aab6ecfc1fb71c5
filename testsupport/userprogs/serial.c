// Bytes sent through the software serial port while a frame is assembled:
// a header, a length, hex digits of a 16-bit value and a checksum; the
// values computed around the sends must stay as they were.
const char *hexdigits = "0123456789ABCDEF";

char frame[8];
char sent;
char check;
int value;

// expect frame = 58 4 67 48 68 69 76 180
// expect sent = 7
// expect check = 248
// expect16 value = 49374

void send(char c)
{
    putchar(c);
    check = check ^ c;
    sent++;
}

void main(void)
{
    char i;
    char d;
    int v;
    sent = 0;
    check = 0;
    value = 0xC0DE;
    v = value;
    frame[0] = ':';
    frame[1] = 4;
    send(frame[0]);
    send(frame[1]);
    for (i = 2; i < 6; i++) {
        d = v >> 12;
        frame[i] = hexdigits[d];
        send(frame[i]);
        v <<= 4;
    }
    frame[6] = check;
    frame[7] = 0 - check;
    send(frame[7]);
asm: end_of_test
    while (1) ;
}
