// Inline calls behind labels whose names hold the letters of the call
// instruction, in every case: each call is made, and each function called
// only from such a line is compiled, on every family.
char hits;
char adds;
char rounds;

// expect hits = 12
// expect adds = 24
// expect rounds = 4

void bump(void)
{
    hits = hits + 1;
}

void add_two(void)
{
    adds = adds + 2;
}

void calls(void)
{
    asm: { xcall  call _bump }
    asm: { CALLME CALL _add_two }
    asm: { Call_x Call _bump }
    asm: { recall: call _add_two ; call _bump }
    asm: { calls_  call _bump }
    asm: { _call_  call _add_two }
}

void main(void)
{
    hits = 0;
    adds = 0;
    for (rounds = 0; rounds < 4; rounds++) {
        calls();
    }
asm: end_of_test
    while (1) ;
}
