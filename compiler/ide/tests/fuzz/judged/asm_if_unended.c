// An asm block whose text opens a gpasm condition that is false and never
// closes it: gpasm skips the compiler's lines after it and refuses a jump to
// a label it skipped. The block's fault.
char x;
void f(void)
{
    x = 3;
}
void main(void)
{
    f();
    asm
    {
        if 0
    }
    f();
}
