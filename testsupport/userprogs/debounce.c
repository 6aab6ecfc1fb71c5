// A push button sampled every tick: a level counts as changed only after
// it has read the same four samples in a row; rising edges are counted.
const char samples[] = {0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1};

char stable;
char same;
char last;
char presses;
char releases;
char history;

// expect stable = 1
// expect presses = 2
// expect releases = 1
// expect history = 255

void sample(char level)
{
    if (level == last) {
        if (same < 3) {
            same++;
        } else {
            if (level != stable) {
                stable = level;
                if (stable) {
                    presses++;
                } else {
                    releases++;
                }
            }
        }
    } else {
        same = 0;
        last = level;
    }
    history = (history << 1) | stable;
}

void main(void)
{
    char i;
    stable = 0;
    same = 0;
    last = 0;
    presses = 0;
    releases = 0;
    history = 0;
    for (i = 0; i < 34; i++) {
        sample(samples[i]);
    }
asm: end_of_test
    while (1) ;
}
