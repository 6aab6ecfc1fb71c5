// A block's own variables are set at the block's start, each time the block
// is entered: in a loop's body, in the branches of an if, in a block written
// as a statement and in a function called from the loop.
char i;
char j;
char cnt;
char sum;
char picked;
char inner;
int wide;

// expect cnt = 33
// expect sum = 3
// expect picked = 21
// expect inner = 12
// expect16 wide = 903

char step(char n)
{
    char total = 0;
    for (j = 0; j < n; j++) {
        char one = 1;
        total = total + one;
        one = 50;
    }
    return total;
}

void main(void)
{
    cnt = 0;
    for (i = 0; i < 3; i++) {
        char loc = 10;
        loc++;
        cnt = cnt + loc;
    }
    sum = 0;
    for (i = 0; i < 3; i++) {
        char seen = i;
        sum = sum + seen;
    }
    picked = 0;
    i = 0;
    while (i < 5) {
        if (i & 1) {
            char odd = 3;
            picked = picked + odd;
            odd = 100;
        } else {
            char even = 5;
            picked = picked + even;
            even = 100;
        }
        i++;
    }
    inner = 0;
    i = 0;
    while (i < 2) {
        {
            char twice = 4;
            twice = twice + step(2);
            inner = inner + twice;
        }
        i++;
    }
    wide = 0;
    for (i = 0; i < 3; i++) {
        int big = 300;
        big++;
        wide = wide + big;
    }
    asm: end_of_test
    while (1);
}
