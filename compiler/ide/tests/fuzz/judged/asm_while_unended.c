// An asm block whose text opens a gpasm loop and never closes it: gpasm
// refuses the file at its end, at no line of the block. The block's fault.
char x;
void main(void)
{
    x = 1;
    asm
    {
        while (1);
    }
    x = 2;
}
