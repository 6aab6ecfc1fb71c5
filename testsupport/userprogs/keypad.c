// A 4x4 keypad scanned row by row: the column bits read for each row (low
// when pressed) are decoded to key codes through a table, a key held over
// several scans counts once, and the keys typed build a 16-bit number.
const char scans[] = {0x0F, 0x0E, 0x0F, 0x0F, 0x0F, 0x0F, 0x0D, 0x0F, 0x0F, 0x0F, 0x0D, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x07, 0x0F, 0x0B, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x07, 0x0F, 0x0F, 0x0F};
const char keymap[] = {'1', '2', '3', 'A', '4', '5', '6', 'B', '7', '8', '9', 'C', '*', '0', '#', 'D'};

char keys[6];
char nkeys;
int number;
char held;

// expect keys = 52 56 68 54 65 0
// expect nkeys = 5
// expect16 number = 486
// expect held = 1

// The column of the first low bit, or 4 when none is low.
char column(char bits)
{
    char c;
    for (c = 0; c < 4; c++) {
        if ((bits & 1) == 0) {
            return c;
        }
        bits >>= 1;
    }
    return 4;
}

void main(void)
{
    char scan;
    char row;
    char col;
    char key;
    char prev;
    char k;
    nkeys = 0;
    number = 0;
    held = 0;
    prev = 255;
    for (k = 0; k < 6; k++) {
        keys[k] = 0;
    }
    scan = 0;
    while (scan < 8) {
        key = 255;
        for (row = 0; row < 4; row++) {
            k = scan * 4 + row;
            col = column(scans[k]);
            if (col != 4) {
                k = row * 4 + col;
                key = keymap[k];
            }
        }
        if (key == prev) {
            if (key != 255) {
                held++;
            }
            scan++;
            continue;
        }
        prev = key;
        if (key == 255) {
            scan++;
            continue;
        }
        if (nkeys < 6) {
            keys[nkeys] = key;
            nkeys++;
        }
        if (key >= '0') {
            if (key <= '9') {
                number = number * 10;
                number = number + key;
                number = number - '0';
            }
        }
        scan++;
    }
asm: end_of_test
    while (1) ;
}
