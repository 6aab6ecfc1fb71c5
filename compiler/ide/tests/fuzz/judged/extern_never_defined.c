// A variable declared extern and used, but defined nowhere in the program:
// the compile must fail with a message naming it, not write assembly that
// names a symbol it never defines.
extern char x;
void main(void)
{
    x = 0;
}
