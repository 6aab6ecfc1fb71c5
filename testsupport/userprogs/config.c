// Settings kept as constants in program memory: scalar constants used in
// arithmetic and comparisons, a table indexed by another table, an endless
// loop left by break, and empty statements.
const char retries = 3;
const char step = 25;
const char order[] = {3, 0, 2, 1};
const char weights[] = {10, 20, 30, 40};

char attempts;
int weighted;
char level;
char spins;

// expect attempts = 3
// expect16 weighted = 205
// expect level = 200
// expect spins = 10

void main(void)
{
    char i;
    char k;
    int w;
    attempts = 0;
    for (;;) {
        attempts++;
        if (attempts >= retries) {
            break;
        }
    }
    weighted = 0;
    for (i = 0; i < 4; i++) {
        k = order[i];
        w = weights[k];
        w = w * i;
        weighted = weighted + w;
    }
    weighted = weighted + step * retries;
    level = 0;
    while (level < 200) {
        level = level + step;
        ;
    }
    spins = 0;
    i = 7;
    while (1) {
        ;
        spins++;
        i = i + step;
        if (i < step) {
            break;
        }
    }
asm: end_of_test
    while (1) ;
}
