// Waits between steps, as a blinking or polling loop has them: values held
// in locals and globals across the delay built-ins must stay as they were.
char phase;
int counted;
char before;
char after;
char keep;

// expect phase = 1
// expect16 counted = 24755
// expect before = 167
// expect after = 177
// expect keep = 19

void main(void)
{
    char i;
    char local;
    int wide_local;
    phase = 0;
    counted = 0;
    local = 0xA7;
    wide_local = 0x1357;
    before = local;
    for (i = 0; i < 5; i++) {
        phase = phase ^ 1;
        delay_us(100);
        counted = counted + wide_local;
        delay_ms(2);
        local = local + i;
    }
    after = local;
    keep = wide_local >> 8;
asm: end_of_test
    while (1) ;
}
