// Functions returning ints whose results meet inside one expression, so that
// the high byte of one result must be kept while the next call runs; int
// results tested in conditions and in switches.
int total;
int prod;
char matched;
int chosen;
char loops;

// expect16 total = 2605
// expect16 prod = 3158
// expect matched = 3
// expect16 chosen = 4369
// expect loops = 9

int wide(char k)
{
    int v;
    v = k;
    v = v * 257;
    return v;
}

char narrow(int v)
{
    return v >> 4;
}

int countdown;

int next(void)
{
    countdown = countdown - 100;
    return countdown;
}

void main(void)
{
    char i;
    total = wide(1) + wide(2);
    total = total + wide(3) + wide(4) + narrow(0x1230);
    prod = wide(2) * wide(3);
    prod = prod + narrow(wide(5));
    matched = 0;
    if (wide(4) == 0x0404) {
        matched++;
    }
    if (wide(1) != 0x0102) {
        matched = matched + 2;
    }
    chosen = 0;
    for (i = 0; i < 4; i++) {
        switch (wide(i)) {
        case 0:
            chosen = chosen + 1;
            break;
        case 0x0101:
            chosen = chosen + 0x10;
            break;
        case 0x0303:
            chosen = chosen + 0x1000;
            break;
        default:
            chosen = chosen + 0x100;
            break;
        }
    }
    countdown = 1000;
    loops = 0;
    while (next() != 0) {
        loops++;
    }
asm: end_of_test
    while (1) ;
}
