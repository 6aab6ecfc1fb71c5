// A stepper motor driven through a half-step phase table: moves of signed
// length (a direction and a count) update a 16-bit position and the phase
// index wraps both ways.
const char phases[] = {0x01, 0x03, 0x02, 0x06, 0x04, 0x0C, 0x08, 0x09};
const char moves[] = {1, 10, 0, 3, 1, 200, 0, 250, 0, 7};

int position;
char phase;
char coils;
char reversals;
int travelled;

// expect16 position = 50
// expect phase = 6
// expect coils = 8
// expect reversals = 3
// expect16 travelled = 470

void step(char forward)
{
    if (forward) {
        phase = (phase + 1) & 7;
        position++;
    } else {
        phase = (phase - 1) & 7;
        position--;
    }
    coils = phases[phase];
    travelled++;
}

void main(void)
{
    char m;
    char dir;
    char n;
    char last_dir;
    position = 100;
    phase = 0;
    coils = 0;
    reversals = 0;
    travelled = 0;
    last_dir = 1;
    for (m = 0; m < 10; m = m + 2) {
        dir = moves[m];
        n = moves[m + 1];
        if (dir != last_dir) {
            reversals++;
        }
        last_dir = dir;
        while (n != 0) {
            step(dir);
            n--;
        }
    }
asm: end_of_test
    while (1) ;
}
