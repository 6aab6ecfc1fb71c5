// Habits of C programmers that the compiler follows as C does: continue in a
// for loop runs the step, a case without break runs on into the next case's
// body, and locals declared inside nested blocks keep their own cells.
int evens;
char skipped;
char fall[6];
char inner_sum;
char outer;

// expect16 evens = 90
// expect skipped = 10
// expect fall = 7 6 4 24 16 16
// expect inner_sum = 12
// expect outer = 5

void main(void)
{
    char i;
    char k;
    evens = 0;
    skipped = 0;
    for (i = 0; i < 20; i++) {
        if (i & 1) {
            skipped++;
            continue;
        }
        evens = evens + i;
    }
    for (i = 0; i < 6; i++) {
        k = 0;
        switch (i) {
        case 0:
            k = k + 1;
        case 1:
            k = k + 2;
        case 2:
            k = k + 4;
            break;
        case 3:
            k = k + 8;
        default:
            k = k + 16;
            break;
        }
        fall[i] = k;
    }
    outer = 5;
    inner_sum = 0;
    for (i = 0; i < 3; i++) {
        char step;
        step = i * 3;
        {
            char extra;
            extra = step + 1;
            inner_sum = inner_sum + extra;
        }
    }
asm: end_of_test
    while (1) ;
}
