// A 16-character display line composed in RAM: labels passed as strings and
// as tables to a function that copies them at a cursor, numbers written as
// digits, and the line padded with blanks.
const char unit[] = {'m', 'V', 0};

char line[16];
char pos;
char overflow;

// expect line = 85 61 52 48 57 53 109 86 32 32 55 32 111 107 33 120
// expect pos = 16
// expect overflow = 1

void text(const char *s)
{
    char i;
    char c;
    i = 0;
    while (1) {
        c = s[i];
        if (c == 0) {
            break;
        }
        if (pos < 16) {
            line[pos] = s[i];
            pos++;
        } else {
            overflow++;
        }
        i++;
    }
}

void number(int v)
{
    char d[5];
    char n;
    n = 0;
    while (1) {
        d[n] = v % 10;
        n++;
        v = v / 10;
        if (v == 0) {
            break;
        }
    }
    while (n != 0) {
        n--;
        if (pos < 16) {
            line[pos] = d[n] + '0';
            pos++;
        }
    }
}

void main(void)
{
    char i;
    pos = 0;
    overflow = 0;
    for (i = 0; i < 16; i++) {
        line[i] = ' ';
    }
    text("U=");
    number(4095);
    text(unit);
    pos = 10;
    number(7);
    text(" ok!");
    text("xy");
asm: end_of_test
    while (1) ;
}
