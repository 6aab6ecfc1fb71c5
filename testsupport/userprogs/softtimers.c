// Four software timers counted down on every tick; an expired timer sets
// its flag bit and reloads from its period, and a one-shot timer stops.
char remaining[4];
char period[4] = {3, 7, 10, 25};
char flags;
char fired[4];
char oneshot_done;

// expect remaining = 3 3 10 0
// expect flags = 141
// expect fired = 20 8 6 1
// expect oneshot_done = 1

void tick(void)
{
    char i;
    char bit;
    bit = 1;
    for (i = 0; i < 4; i++) {
        if (remaining[i] != 0) {
            --remaining[i];
            if (remaining[i] == 0) {
                flags = flags | bit;
                ++fired[i];
                if (i != 3) {
                    remaining[i] = period[i];
                } else {
                    oneshot_done = 1;
                }
            }
        }
        bit <<= 1;
    }
}

void main(void)
{
    char t;
    char handled;
    flags = 0;
    oneshot_done = 0;
    handled = 0;
    for (t = 0; t < 4; t++) {
        remaining[t] = period[t];
        fired[t] = 0;
    }
    for (t = 0; t < 60; t++) {
        tick();
        if (flags & 0x02) {
            flags &= 0xFD;
            handled++;
        }
    }
    flags = flags | (handled << 4);
asm: end_of_test
    while (1) ;
}
