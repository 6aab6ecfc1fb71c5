// An int combined by and, or and exclusive or with byte values that are
// computed: array elements, table entries and char results of calls; the
// high byte of the int meets a byte of 0.
char bytes[3] = {0x0F, 0xF0, 0x81};
const char consts[] = {0x3C, 0xC3};

int r_or;
int r_and;
int r_xor;
int r_tab;
int r_call;
int r_mix;

// expect16 r_or = 42485
// expect16 r_and = 129
// expect16 r_xor = 42410
// expect16 r_tab = 42342
// expect16 r_call = 244
// expect16 r_mix = 42441

char low_of(int v)
{
    return v;
}

void main(void)
{
    int w;
    char i;
    w = 0xA5A5;
    i = 1;
    r_or = w | bytes[i];
    r_and = w & bytes[2];
    r_xor = w ^ bytes[0];
    r_tab = w ^ consts[i];
    r_call = w & low_of(0x1234);
    r_call = r_call | low_of(0x00F0);
    r_mix = bytes[i] | w;
    r_mix = r_mix ^ consts[0];
asm: end_of_test
    while (1) ;
}
