// A ring buffer of eight bytes with head and tail wrapping through a mask:
// bytes are put and taken in bursts, some puts find it full.
char buf[8];
char head;
char tail;
char count;
char dropped;
char got[12];
char ngot;
int sum;

// expect buf = 129 73 80 87 94 101 115 122
// expect head = 1
// expect tail = 1
// expect count = 0
// expect dropped = 3
// expect got = 10 17 24 31 38 45 52 59 66 73 80 87
// expect ngot = 12
// expect16 sum = 561

char put(char v)
{
    if (count == 8) {
        dropped++;
        return 0;
    }
    buf[head] = v;
    head = (head + 1) & 7;
    count++;
    return 1;
}

char take(void)
{
    char v;
    v = buf[tail];
    tail = (tail + 1) & 7;
    count--;
    return v;
}

void main(void)
{
    char i;
    char v;
    char round;
    head = 0;
    tail = 0;
    count = 0;
    dropped = 0;
    ngot = 0;
    sum = 0;
    for (i = 0; i < 8; i++) {
        buf[i] = 0;
    }
    for (i = 0; i < 12; i++) {
        got[i] = 0;
    }
    v = 10;
    for (round = 0; round < 4; round++) {
        for (i = 0; i < 5; i++) {
            put(v);
            v = v + 7;
        }
        for (i = 0; i < 3; i++) {
            if (count != 0) {
                got[ngot] = take();
                ngot++;
            }
        }
    }
    while (count != 0) {
        sum = sum + take();
    }
asm: end_of_test
    while (1) ;
}
