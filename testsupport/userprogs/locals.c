// Arrays and constant tables local to functions: a function with a local
// buffer called from two places, a local lookup table, and a string walked
// through a const char pointer declared in the function.
char out1[4];
char out2[4];
char mapped;
char textsum;
char tabs;

// expect out1 = 37 28 19 10
// expect out2 = 127 118 109 100
// expect mapped = 204
// expect textsum = 166
// expect tabs = 2

char reverse_into(char first, char which)
{
    char tmp[4];
    char i;
    char k;
    for (i = 0; i < 4; i++) {
        tmp[i] = first + i * 9;
    }
    for (i = 0; i < 4; i++) {
        k = 3 - i;
        if (which) {
            out2[i] = tmp[k];
        } else {
            out1[i] = tmp[k];
        }
    }
    return tmp[0] ^ tmp[3];
}

char gray(char v)
{
    const char codes[] = {0, 1, 3, 2, 6, 7, 5, 4};
    return codes[v & 7];
}

void main(void)
{
    const char *msg = "a\tb\tcd\n";
    char i;
    char c;
    char x;
    x = reverse_into(10, 0);
    x = x + reverse_into(100, 1);
    mapped = x;
    for (i = 0; i < 8; i++) {
        mapped = mapped + gray(i) * i;
    }
    textsum = 0;
    tabs = 0;
    i = 0;
    while (1) {
        c = msg[i];
        if (c == 0) {
            break;
        }
        if (c == '\t') {
            tabs++;
        }
        textsum = textsum + c;
        i++;
    }
asm: end_of_test
    while (1) ;
}
