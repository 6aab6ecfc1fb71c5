// An int decremented after its value is taken, inside a condition and inside
// a sum: the value taken is the one before the decrement, whatever the
// decrement does to the low byte.
int n;
char r;
char s;

// expect16 n = 0x00FE
// expect r = 1
// expect s = 7

void main(void)
{
    n = 0x0100;
    r = 0;
    s = 0;
    if (n-- != 0) {
        r = 1;
    }
    s = n-- + 8;
asm: end_of_test
    while (1) ;
}
