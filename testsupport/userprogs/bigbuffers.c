// Buffers that fill the RAM banks of a larger chip: two arrays of 80 bytes
// and one of 64, written, copied and checksummed through computed indexes.
char rx[80];
char tx[80];
char work[64];
int sum_rx;
int sum_tx;
char sum_work;
char probe[6];

// expect16 sum_rx = 9560
// expect16 sum_tx = 9880
// expect sum_work = 0
// expect probe = 238 180 205 181 44 121

void main(void)
{
    char i;
    char k;
    for (i = 0; i < 80; i++) {
        rx[i] = i * 3 + 1;
    }
    for (i = 0; i < 80; i++) {
        k = 79 - i;
        tx[k] = rx[i] ^ 0x5A;
    }
    for (i = 0; i < 64; i++) {
        k = (i * 5) & 63;
        work[k] = tx[i] + rx[k];
    }
    sum_rx = 0;
    sum_tx = 0;
    sum_work = 0;
    for (i = 0; i < 80; i++) {
        sum_rx = sum_rx + rx[i];
        sum_tx = sum_tx + tx[i];
    }
    for (i = 0; i < 64; i++) {
        sum_work = sum_work ^ work[i];
    }
    probe[0] = rx[79];
    probe[1] = tx[0];
    probe[2] = work[63];
    probe[3] = work[0];
    probe[4] = tx[40];
    probe[5] = rx[40];
asm: end_of_test
    while (1) ;
}
