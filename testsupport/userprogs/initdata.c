// Globals given their values where they are declared: ints, chars, arrays
// with and without a size, partly filled arrays, character constants and
// number macros; the program only reads and folds them.
#define BASE 0x40
#define LIMIT 1000

int start = LIMIT;
int mask16 = 0xF00F;
char letter = 'Z';
char base = BASE;
char table[6] = {1, 'a', BASE, 0x7F};
char open[] = {9, 8, 7, 6, 5, 4, 3};
int later = 12345;
char flag = 1;

int folded;
char folded8;
char tail[2];

// expect16 folded = 9248
// expect folded8 = 168
// expect tail = 0 0
// expect table = 1 97 64 127 0 3

void main(void)
{
    char i;
    folded = start;
    folded = folded ^ mask16;
    folded = folded + later;
    folded8 = letter;
    for (i = 0; i < 6; i++) {
        folded8 = folded8 ^ table[i];
    }
    for (i = 0; i < 7; i++) {
        folded8 = folded8 + open[i] * i;
    }
    folded8 = folded8 + base + flag;
    tail[0] = table[4];
    tail[1] = table[5];
    table[5] = open[6];
asm: end_of_test
    while (1) ;
}
