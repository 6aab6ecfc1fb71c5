// Run-length coding of a byte sequence into (count, value) pairs and back,
// with runs cut at 15; the decoded bytes are compared with the input.
const char input[] = {7, 7, 7, 7, 1, 2, 2, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 3, 3};

char packed[16];
char npacked;
char same;

// expect packed = 4 7 1 1 2 2 15 9 2 9 2 3 0 0 0 0
// expect npacked = 12
// expect same = 26

void main(void)
{
    char i;
    char run;
    char v;
    char k;
    char n;
    char o;
    npacked = 0;
    for (i = 0; i < 16; i++) {
        packed[i] = 0;
    }
    i = 0;
    while (i < 26) {
        v = input[i];
        run = 1;
        while (1) {
            k = i + run;
            if (k >= 26) {
                break;
            }
            if (input[k] != v) {
                break;
            }
            if (run == 15) {
                break;
            }
            run++;
        }
        packed[npacked] = run;
        npacked++;
        packed[npacked] = v;
        npacked++;
        i = i + run;
    }
    o = 0;
    same = 0;
    for (i = 0; i < npacked; i = i + 2) {
        n = packed[i];
        v = packed[i + 1];
        while (n != 0) {
            if (input[o] == v) {
                same++;
            }
            o++;
            n--;
        }
    }
asm: end_of_test
    while (1) ;
}
