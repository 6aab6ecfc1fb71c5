// Switches on 16-bit values with cases on both sides of 256 and at the
// extremes, a switch inside a switch, and a switch in a loop whose cases
// leave with break while the loop goes on.
char hits[8];
int acc;
char inner;

// expect hits = 38 1 1 0 1 1 1 1
// expect16 acc = 19691
// expect inner = 2

char classify(int v)
{
    switch (v) {
    case 0:
        return 1;
    case 255:
        return 2;
    case 256:
        return 3;
    case 0x1FF:
        return 4;
    case 1000:
        return 5;
    case 0xFFFF:
        return 6;
    case 0x8000:
        return 7;
    default:
        return 0;
    }
}

void main(void)
{
    int v;
    char k;
    char i;
    char j;
    for (i = 0; i < 8; i++) {
        hits[i] = 0;
    }
    v = 0;
    for (i = 0; i < 40; i++) {
        k = classify(v);
        ++hits[k];
        v = v + 255;
    }
    k = classify(0xFFFF);
    ++hits[k];
    k = classify(0x8000);
    ++hits[k];
    k = classify(1000);
    ++hits[k];
    k = classify(0x01FF);
    ++hits[k];
    acc = 0;
    inner = 0;
    for (i = 0; i < 6; i++) {
        for (j = 0; j < 3; j++) {
            switch (i & 3) {
            case 0:
                switch (j) {
                case 1:
                    inner++;
                    break;
                default:
                    acc = acc + 1;
                    break;
                }
                break;
            case 1:
                acc = acc + 300;
                break;
            case 3:
                acc = acc ^ 0x5555;
                break;
            default:
                acc = acc << 1;
                break;
            }
        }
    }
asm: end_of_test
    while (1) ;
}
