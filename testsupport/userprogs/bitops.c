// Flags in globals set, cleared, toggled and tested through masks and
// through the bit built-ins.
char flags;
char status;
int wide;
char tests;
char mask;

// expect flags = 130
// expect status = 101
// expect16 wide = 4432
// expect tests = 31
// expect mask = 0

#define READY 0x01
#define BUSY 0x02
#define ERROR 0x80

void main(void)
{
    char i;
    flags = 0;
    status = 0xF0;
    wide = 0x00FF;
    tests = 0;
    flags |= READY;
    flags |= ERROR;
    if (flags & READY) {
        tests |= 1;
    }
    if ((flags & BUSY) == 0) {
        tests |= 2;
    }
    flags &= ~READY;
    if ((flags & READY) == 0) {
        tests |= 4;
    }
    flags ^= BUSY;
    set_bit(status, 0);
    set_bit(status, 2);
    clear_bit(status, 7);
    clear_bit(status, 4);
    if (status & 0x04) {
        tests |= 8;
    }
    mask = 1;
    for (i = 0; i < 8; i++) {
        if (i & 1) {
            wide |= 0x8000 >> 0;
            wide ^= mask;
        } else {
            wide &= 0xFFFE;
        }
        mask <<= 1;
    }
    wide <<= 2;
    wide |= 0x1000;
    if ((wide & 0x1000) != 0) {
        tests |= 16;
    }
    if ((wide & 0x0001) != 0) {
        tests |= 32;
    }
asm: end_of_test
    while (1) ;
}
