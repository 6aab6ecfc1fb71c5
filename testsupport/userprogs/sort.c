// Sorting bytes: a bubble sort with an early exit, an insertion sort, and a
// search in the sorted array by halving.
char a[10] = {93, 4, 250, 17, 17, 0, 128, 66, 201, 5};
char b[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
char passes;
char found_at;
char missing;

// expect a = 0 4 5 17 17 66 93 128 201 250
// expect b = 0 1 2 3 4 5 6 7 8 9
// expect passes = 8
// expect found_at = 7
// expect missing = 255

char search(char v)
{
    char lo_i;
    char hi_i;
    char mid;
    char x;
    lo_i = 0;
    hi_i = 10;
    while (lo_i < hi_i) {
        mid = (lo_i + hi_i) >> 1;
        x = a[mid];
        if (x == v) {
            return mid;
        }
        if (x < v) {
            lo_i = mid + 1;
        } else {
            hi_i = mid;
        }
    }
    return 255;
}

void main(void)
{
    char i;
    char j;
    char t;
    char u;
    char swapped;
    passes = 0;
    swapped = 1;
    while (swapped) {
        swapped = 0;
        passes++;
        for (i = 0; i < 9; i++) {
            t = a[i];
            u = a[i + 1];
            if (t > u) {
                a[i] = u;
                a[i + 1] = t;
                swapped = 1;
            }
        }
    }
    for (i = 1; i < 10; i++) {
        t = b[i];
        j = i;
        while (j > 0) {
            u = b[j - 1];
            if (u <= t) {
                break;
            }
            b[j] = u;
            j--;
        }
        b[j] = t;
    }
    found_at = search(128);
    missing = search(100);
asm: end_of_test
    while (1) ;
}
