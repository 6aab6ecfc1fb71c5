// Arrays of ints kept as pairs of byte arrays (low and high bytes): a sum,
// the largest, a running difference, and an insertion of a new value.
char lo[6];
char hi[6];
int sum;
int largest;
char where;
int spread;

// expect lo = 253 105 13 25 48 157
// expect hi = 32 170 237 115 117 184
// expect16 sum = 58409
// expect16 largest = 60685
// expect where = 2
// expect16 spread = 52240

int get(char i)
{
    int v;
    v = hi[i];
    v <<= 8;
    v = v | lo[i];
    return v;
}

void put(char i, int v)
{
    lo[i] = v;
    hi[i] = v >> 8;
}

void main(void)
{
    char i;
    int v;
    int smallest;
    int seed;
    seed = 12345;
    for (i = 0; i < 5; i++) {
        seed = seed * 75;
        seed = seed + 74;
        put(i, seed);
    }
    put(5, 0);
    sum = 0;
    largest = 0;
    smallest = 0xFFFF;
    where = 0;
    for (i = 0; i < 5; i++) {
        v = get(i);
        sum = sum + v;
        if (v > largest) {
            largest = v;
            where = i;
        }
        if (v < smallest) {
            smallest = v;
        }
    }
    spread = largest - smallest;
    i = 5;
    while (i > 0) {
        v = get(i - 1);
        if (v < 30000) {
            break;
        }
        put(i, v);
        i--;
    }
    put(i, 30000);
asm: end_of_test
    while (1) ;
}
