// A heating controller: a state machine (idle, heating, overheat, fault)
// driven by a temperature trace, with a minimum on-time, a fault after too
// many overheats, and the heater's on-time totalled in 16 bits.
const char trace[] = {18, 18, 19, 20, 21, 22, 22, 23, 24, 25, 27, 30, 29, 26, 24, 22, 20, 19, 18, 18, 21, 24, 28, 31, 27, 22, 19, 18, 31, 32, 19, 18};

#define IDLE 0
#define HEATING 1
#define OVERHEAT 2
#define FAULT 3

char state;
char heater;
char overheats;
int on_time;
char transitions;
char min_on;

// expect state = 1
// expect heater = 1
// expect overheats = 1
// expect16 on_time = 900
// expect transitions = 8
// expect min_on = 0

void go(char next)
{
    if (next != state) {
        transitions++;
        state = next;
    }
}

void main(void)
{
    char i;
    char t;
    char held;
    state = IDLE;
    heater = 0;
    overheats = 0;
    on_time = 0;
    transitions = 0;
    min_on = 0;
    held = 0;
    for (i = 0; i < 32; i++) {
        t = trace[i];
        switch (state) {
        case IDLE:
            if (t < 20) {
                go(HEATING);
                heater = 1;
                held = 0;
            }
            break;
        case HEATING:
            held++;
            if (t >= 30) {
                go(OVERHEAT);
                heater = 0;
                overheats++;
            } else {
                if (t > 23) {
                    if (held >= 3) {
                        go(IDLE);
                        heater = 0;
                    } else {
                        min_on++;
                    }
                }
            }
            break;
        case OVERHEAT:
            if (overheats >= 3) {
                go(FAULT);
            } else {
                if (t < 25) {
                    go(IDLE);
                }
            }
            break;
        default:
            heater = 0;
            break;
        }
        if (heater) {
            on_time = on_time + 60;
        }
    }
asm: end_of_test
    while (1) ;
}
