// 10-bit converter readings scaled to millivolts and to a percentage in
// 16 bits without overflow, averaged over eight samples, with an alarm that
// switches on and off with hysteresis.
const char samples_hi[] = {0, 1, 2, 3, 3, 3, 2, 1, 0, 3, 3, 2};
const char samples_lo[] = {10, 200, 0, 0xFF, 0x80, 0xF0, 0x40, 0x22, 0, 0xC0, 0xFF, 0x00};

int millivolts;
char percent;
int average;
char alarm;
char alarm_changes;

// expect16 millivolts = 2560
// expect percent = 50
// expect16 average = 658
// expect alarm = 0
// expect alarm_changes = 4

#define ON_LEVEL 4000
#define OFF_LEVEL 3500

void main(void)
{
    char i;
    int raw;
    int t;
    int sum;
    char was;
    sum = 0;
    alarm = 0;
    alarm_changes = 0;
    for (i = 0; i < 12; i++) {
        raw = samples_hi[i];
        raw <<= 8;
        raw = raw | samples_lo[i];
        t = raw >> 2;
        t = t * 5;
        millivolts = t * 4;
        t = raw & 3;
        t = t * 5;
        millivolts = millivolts + t;
        t = raw / 4;
        t = t * 25;
        t = t >> 6;
        percent = t;
        if (i >= 4) {
            sum = sum + raw;
        }
        was = alarm;
        if (millivolts > ON_LEVEL) {
            alarm = 1;
        }
        if (millivolts < OFF_LEVEL) {
            alarm = 0;
        }
        if (alarm != was) {
            alarm_changes++;
        }
    }
    average = sum >> 3;
asm: end_of_test
    while (1) ;
}
