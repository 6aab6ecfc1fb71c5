// Software PWM: a counter runs 0..99 per period; the output is on while it
// is below the duty. The on-ticks of each channel are counted over several
// periods while the duties ramp.
char duty[3] = {0, 50, 99};
int on0;
int on1;
int on2;
char out;
char toggles;

// expect duty = 102 252 19
// expect16 on0 = 255
// expect16 on1 = 165
// expect16 on2 = 314
// expect out = 0
// expect toggles = 10

void main(void)
{
    char period;
    char phase;
    char prev;
    on0 = 0;
    on1 = 0;
    on2 = 0;
    out = 0;
    prev = 0;
    toggles = 0;
    for (period = 0; period < 6; period++) {
        for (phase = 0; phase < 100; phase++) {
            out = 0;
            if (phase < duty[0]) {
                out |= 1;
                on0++;
            }
            if (phase < duty[1]) {
                out |= 2;
                on1++;
            }
            if (phase < duty[2]) {
                out |= 4;
                on2++;
            }
            if ((out ^ prev) & 1) {
                toggles++;
            }
            prev = out;
        }
        duty[0] = duty[0] + 17;
        duty[1] = duty[1] - 9;
        if (duty[2] > 20) {
            duty[2] = duty[2] - 20;
        }
    }
asm: end_of_test
    while (1) ;
}
