// Nested loops with break and continue: a sieve of primes below 128 in a
// bit array, the primes counted and summed, and twin primes searched.
char bits[16];
char count;
int sum;
char twins;
char last;
char largest_gap;

// expect bits = 83 215 117 95 223 117 223 215 119 125 247 253 93 215 253 127
// expect count = 31
// expect16 sum = 1720
// expect twins = 10
// expect last = 127
// expect largest_gap = 14

// The mask of n's bit in its byte.
char bit_mask(char n)
{
    char mask;
    mask = 1;
    n = n & 7;
    while (n != 0) {
        mask <<= 1;
        n--;
    }
    return mask;
}

char is_set(char n)
{
    char byte;
    byte = n >> 3;
    if (bits[byte] & bit_mask(n)) {
        return 1;
    }
    return 0;
}

void set(char n)
{
    char byte;
    char mask;
    byte = n >> 3;
    mask = bit_mask(n);
    bits[byte] = bits[byte] | mask;
}

void main(void)
{
    char i;
    char j;
    char prev;
    char gap;
    for (i = 0; i < 16; i++) {
        bits[i] = 0;
    }
    set(0);
    set(1);
    i = 2;
    while (i < 12) {
        if (is_set(i)) {
            i++;
            continue;
        }
        j = i * i;
        while (1) {
            if (j >= 128) {
                break;
            }
            set(j);
            j = j + i;
        }
        i++;
    }
    count = 0;
    sum = 0;
    twins = 0;
    prev = 2;
    largest_gap = 0;
    i = 0;
    while (i < 128) {
        if (is_set(i)) {
            i++;
            continue;
        }
        count++;
        sum = sum + i;
        gap = i - prev;
        if (gap == 2) {
            twins++;
        }
        if (gap > largest_gap) {
            largest_gap = gap;
        }
        prev = i;
        last = i;
        i++;
    }
asm: end_of_test
    while (1) ;
}
