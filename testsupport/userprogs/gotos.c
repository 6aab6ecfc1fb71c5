// Loops and early exits written with goto, as in code ported from assembly:
// a retry loop, a search that leaves two nested loops, and an error path.
char tries;
char found_r;
char found_c;
char errors;
char result;

// expect tries = 5
// expect found_r = 2
// expect found_c = 1
// expect errors = 2
// expect result = 45

const char grid[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 42, 11, 12, 13, 14, 15, 16};

char check(char v)
{
    if (v > 200) {
        goto bad_value;
    }
    if (v == 0) {
        goto bad_value;
    }
    return v / 2;
bad_value:
    errors++;
    return 0;
}

void main(void)
{
    char r;
    char c;
    char k;
    tries = 0;
    errors = 0;
    found_r = 255;
    found_c = 255;
retry:
    tries++;
    if (tries < 5) {
        goto retry;
    }
    for (r = 0; r < 4; r++) {
        for (c = 0; c < 4; c++) {
            k = r * 4 + c;
            if (grid[k] == 42) {
                found_r = r;
                found_c = c;
                goto done_search;
            }
        }
    }
done_search:
    result = check(250) + check(0) + check(90);
asm: end_of_test
    while (1) ;
}
