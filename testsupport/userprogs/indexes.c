// Arrays indexed by computed indexes: a permutation by (i * 5 + 3) & 15, a
// transpose of a 4x4 matrix kept in one array, a histogram of values >> 5,
// and a lookup through an index read from another array.
char perm[16];
char tr[16];
char hist[8];
char chained;
char diag;

// expect perm = 156 105 54 3 224 173 122 71 20 241 190 139 88 37 2 207
// expect tr = 0 16 64 144 1 25 81 169 4 36 100 196 9 49 121 225
// expect hist = 3 2 2 2 2 2 1 2
// expect chained = 68
// expect diag = 94

void main(void)
{
    char i;
    char r;
    char c;
    char k;
    for (i = 0; i < 16; i++) {
        k = (i * 5 + 3) & 15;
        perm[k] = i * 17 + 3;
    }
    for (r = 0; r < 4; r++) {
        for (c = 0; c < 4; c++) {
            k = r * 4 + c;
            tr[c * 4 + r] = k * k;
        }
    }
    for (i = 0; i < 8; i++) {
        hist[i] = 0;
    }
    for (i = 0; i < 16; i++) {
        k = perm[i] >> 5;
        ++hist[k];
    }
    chained = 0;
    k = 0;
    for (i = 0; i < 10; i++) {
        k = perm[k] & 15;
        chained = chained + k;
    }
    diag = 0;
    for (i = 0; i < 4; i++) {
        diag = diag + tr[i * 5];
    }
asm: end_of_test
    while (1) ;
}
