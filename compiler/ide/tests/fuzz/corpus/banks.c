/* Increments and tests bytes placed in RAM banks 1, 2 and 3, ending with r0 = 2. */
char x, r0;
char r1 @ 0xA0;
char r2 @ 0x120;
char r3 @ 0x1A0;
void main(void)
{
    r0 = 0; r1 = 0; r2 = 0; r3 = 0;
    x = 1;
    if (x) r1++;
    if (x) r2++;
    if (x) r3++;
    x = 0;
    if (x) r1++;
    if (x) r2++;
    if (x) r3++;
    if (r1 == 1) r0++;
    if (r2 & 1) r0++;
    while (r3 != 3) r3++;
asm: {
end_of_test
}
 asm goto end_of_test
}
