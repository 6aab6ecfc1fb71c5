// Conditions as users write them: && and || chains with calls on their
// right that must be skipped, comparison results stored as values, ! and
// ~ on variables, and range checks.
char calls;
char results[8];
char inrange;
int winv;
char notted;

// expect calls = 2
// expect results = 0 1 1 1 1 0 1 1
// expect inrange = 10
// expect16 winv = 60875
// expect notted = 251

char probe(char v)
{
    calls++;
    return v;
}

void main(void)
{
    char a;
    char b;
    char i;
    char v;
    int w;
    calls = 0;
    a = 5;
    b = 0;
    results[0] = 0;
    if (b && probe(1)) {
        results[0] = 1;
    }
    results[1] = 0;
    if (a || probe(1)) {
        results[1] = 1;
    }
    results[2] = 0;
    if ((a > 3) && (probe(b) == 0)) {
        results[2] = 1;
    }
    results[3] = 0;
    if ((a < 3) || (probe(a) == 5)) {
        results[3] = 1;
    }
    results[4] = (a == 5);
    results[5] = (a != 5);
    results[6] = (b < a);
    results[7] = !b;
    inrange = 0;
    for (i = 0; i < 40; i++) {
        v = i * 7;
        if ((v >= 50) && (v <= 150)) {
            if (!((v & 3) == 0)) {
                inrange++;
            }
        }
    }
    w = 0x1234;
    winv = ~w;
    notted = !a;
    notted = notted + !(b);
    notted = notted + ~a;
asm: end_of_test
    while (1) ;
}
