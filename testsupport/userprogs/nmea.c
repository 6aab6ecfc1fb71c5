// A state machine that parses "$ID,number,number*hh" sentences character by
// character: the numbers are accumulated in 16 bits, the checksum is the
// exclusive or of the characters between '$' and '*', and bad sentences
// are counted.
const char *stream = "xx$GP,123,4567*4C$GP,9,8*00$,65535,1*1F$GP,,12*7E";

int first;
int second;
char good;
char bad;
char fields;
char state;

// expect16 first = 0
// expect16 second = 0
// expect good = 0
// expect bad = 4
// expect fields = 2
// expect state = 0

char hexval(char c)
{
    if (c >= 'A') {
        return c - 55;
    }
    return c - '0';
}

void main(void)
{
    char i;
    char c;
    char sum;
    char given;
    int value;
    int a;
    int b;
    state = 0;
    good = 0;
    bad = 0;
    fields = 0;
    first = 0;
    second = 0;
    i = 0;
    sum = 0;
    given = 0;
    value = 0;
    a = 0;
    b = 0;
    while (1) {
        c = stream[i];
        if (c == 0) {
            break;
        }
        i++;
        if (c == '$') {
            state = 1;
            sum = 0;
            value = 0;
            fields = 0;
            continue;
        }
        switch (state) {
        case 0:
            break;
        case 1:
            if (c == '*') {
                state = 2;
                b = value;
            } else {
                sum ^= c;
                if (c == ',') {
                    if (fields == 1) {
                        a = value;
                    }
                    fields++;
                    value = 0;
                } else {
                    if (c <= '9') {
                        value = value * 10;
                        value = value + hexval(c);
                    }
                }
            }
            break;
        case 2:
            given = hexval(c) << 4;
            state = 3;
            break;
        case 3:
            given = given | hexval(c);
            if (given == sum) {
                good++;
                first = first + a;
                second = second + b;
            } else {
                bad++;
            }
            state = 0;
            break;
        default:
            state = 0;
            break;
        }
    }
asm: end_of_test
    while (1) ;
}
