/* Runs a bubble sort, a search, loops with break and continue, a bit count and a state machine,
   leaving the results in globals. It ends in a jump to itself. */
char data[8];
char s0, s1, s2, s3, s4, s5, s6, s7;
char n, i, j, t, found, pos, cnt, bits, v, state, trace, steps, evens, pairs;
int total;

void main(void)
{
    data[0] = 9; data[1] = 3; data[2] = 200; data[3] = 7; data[4] = 0; data[5] = 55; data[6] = 3; data[7] = 18;
    n = 8;
    for (i = 0; i < n - 1; i++) {
        for (j = 0; j < n - 1 - i; j++) {
            if (data[j] > data[j + 1]) {
                t = data[j];
                data[j] = data[j + 1];
                data[j + 1] = t;
            }
        }
    }
    found = 0;
    pos = 255;
    i = 0;
    while (i < n) {
        /* Sorted, data is 0, 3, 3, 7, 9, 18, 55, 200, so pos becomes 6. */
        if (data[i] == 55) { found = 1; pos = i; break; }
        i++;
    }
    cnt = 0;
    for (i = 0; i < 200; i++) {
        if (i & 1) continue;
        if (i == 40) break;
        cnt++;
    }
    bits = 0;
    v = 0xB5;
    while (v) {
        if (v & 1) bits++;
        v = v >> 1;
    }
    state = 1;
    trace = 0;
    steps = 0;
    while (state != 9) {
        /* state goes 1, 4, 0, 3, 9. Case 1 falls into case 2, so trace is 10 + 100 + 1 = 111 after
           4 steps. */
        switch (state) {
        case 0: trace = trace + 1; state = 3; break;
        case 1: trace = trace + 10;
        case 2: trace = trace + 100; state = 4; break;
        case 3: state = 9; break;
        case 300: trace = trace + 50;
        default: state = 0;
        }
        steps++;
    }
    pairs = 0;
    evens = 0;
    for (i = 0; i < 6; i++) {
        for (j = 0; j < 6; j++) {
            /* This leaves only the inner loop; pairs ends as 1 + 2 + 2 + 3 + 4 + 5 = 17. */
            if (j > i) break;
            if (j == 2) continue;
            pairs++;
        }
        if (i & 1) continue;
        evens++;
    }
    total = 0;
    for (i = 0; i < 30; i++) total = total + 1000;
    s0 = data[0]; s1 = data[1]; s2 = data[2]; s3 = data[3];
    s4 = data[4]; s5 = data[5]; s6 = data[6]; s7 = data[7];
asm: {
end_of_test
}
 asm goto end_of_test
}
