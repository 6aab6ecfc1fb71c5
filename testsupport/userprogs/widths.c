// Values of both widths meeting each other: comparisons of an int with a
// char where only the high byte decides, tests of ints whose low byte is 0,
// increments of ints in expressions across a carry, int loop counters past
// 255, and comparisons with the edge constants of each width.
char cmp[8];
char truth[8];
char edge[8];
int post;
int pre;
int down;
char loops;
int m1;
int m2;
int m3;
int m4;
char c1;

// expect cmp = 1 1 0 1 1 0 1 0
// expect truth = 1 0 1 0 0 1 1 1
// expect edge = 1 1 1 0 1 1 1 1
// expect16 post = 512
// expect16 pre = 7
// expect16 down = 65535
// expect loops = 47
// expect16 m1 = 536
// expect16 m2 = 1664
// expect16 m3 = 136
// expect16 m4 = 0
// expect c1 = 1

void main(void)
{
    int w;
    int z;
    char c;
    char k;
    int n;
    w = 0x0105;
    c = 6;
    k = 0;
    cmp[0] = 0;
    cmp[1] = 0;
    cmp[2] = 0;
    cmp[3] = 0;
    cmp[4] = 0;
    cmp[5] = 0;
    cmp[6] = 0;
    cmp[7] = 0;
    if (w > c) {
        cmp[0] = 1;
    }
    if (c < w) {
        cmp[1] = 1;
    }
    if (w == c) {
        cmp[2] = 1;
    }
    if (c != w) {
        cmp[3] = 1;
    }
    if (w >= c) {
        cmp[4] = 1;
    }
    if (c >= w) {
        cmp[5] = 1;
    }
    z = 5;
    if (z < c) {
        cmp[6] = 1;
    }
    if (c <= z) {
        cmp[7] = 1;
    }
    w = 0x0100;
    truth[0] = 0;
    truth[1] = 0;
    truth[2] = 0;
    truth[3] = 0;
    if (w) {
        truth[0] = 1;
    }
    if (!w) {
        truth[1] = 1;
    }
    if (w && c) {
        truth[2] = 1;
    }
    z = 0;
    if (z || k) {
        truth[3] = 1;
    }
    truth[4] = !w;
    truth[5] = (w != 0);
    truth[6] = (w == 0x0100);
    truth[7] = (z == 0);
    for (k = 0; k < 8; k++) {
        edge[k] = 0;
    }
    c = 0;
    if (c >= 0) {
        edge[0] = 1;
    }
    if (c <= 255) {
        edge[1] = edge[1] + 1;
    }
    c = 255;
    if (c > 254) {
        edge[2] = 1;
    }
    if (c < 255) {
        edge[3] = 1;
    }
    w = 0xFFFF;
    if (w > 0xFFFE) {
        edge[4] = 1;
    }
    if (w >= 0) {
        edge[5] = 1;
    }
    w = 0;
    if (w < 1) {
        edge[6] = 1;
    }
    if (w <= 0xFFFF) {
        edge[7] = 1;
    }
    w = 0x00FF;
    post = w++ + 1;
    post = post + w;
    w = 0xFFFF;
    pre = ++w + 7;
    n = 300;
    loops = 0;
    while (n != 0) {
        n--;
        loops++;
    }
    n--;
    down = n;
    n = 0x0102;
    while (--n != 0x00FE) {
        loops++;
    }
    c = 200;
    w = 0x0150;
    m1 = w + c;
    m2 = c * w;
    m3 = w % c;
    m4 = c / w;
    c1 = w / c;
asm: end_of_test
    while (1) ;
}
