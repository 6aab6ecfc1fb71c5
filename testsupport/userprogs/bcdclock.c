// A clock kept in packed BCD: seconds, minutes and hours carry into each
// other; a 16-bit day counter takes the hours' carry.
char sec;
char min;
char hour;
int days;
char carries;

// expect sec = 53
// expect min = 17
// expect hour = 0
// expect16 days = 256
// expect carries = 12

// Adds one to a packed BCD byte; returns 1 when it reached the limit and
// went back to 0.
char bcd_inc(char v, char limit)
{
    v++;
    if ((v & 0x0F) == 10) {
        v = (v & 0xF0) + 0x10;
    }
    if (v == limit) {
        return 0xFF;
    }
    return v;
}

void tick(void)
{
    char r;
    r = bcd_inc(sec, 0x60);
    if (r != 0xFF) {
        sec = r;
        return;
    }
    sec = 0;
    carries++;
    r = bcd_inc(min, 0x60);
    if (r != 0xFF) {
        min = r;
        return;
    }
    min = 0;
    r = bcd_inc(hour, 0x24);
    if (r != 0xFF) {
        hour = r;
        return;
    }
    hour = 0;
    days++;
}

void main(void)
{
    int n;
    sec = 0x55;
    min = 0x59;
    hour = 0x23;
    days = 255;
    carries = 0;
    for (n = 0; n < 700; n++) {
        tick();
    }
asm: end_of_test
    while (1) ;
}
