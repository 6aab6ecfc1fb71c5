// An asm block holding a line of C: gpasm reads it as its data directive
// and dies of it. The block's fault, not the compiler's.
char data[2];
char j;
void main(void)
{
    asm
    {
        data[j] = data[j + 1];
    }
}
