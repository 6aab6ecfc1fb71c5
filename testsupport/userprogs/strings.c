// Strings through const char pointers: lengths, a compare, a search for a
// character, counting vowels, a string passed to a function and read there,
// and a word table walked by index.
const char *greeting = "Hello, world";
const char *other = "Hello, there";
const char *digits = "0123456789ABCDEF";
const char words[] = {'o', 'n', 'e', 0, 't', 'w', 'o', 0, 's', 'i', 'x', 0};

char len1;
char first_diff;
char comma_at;
char vowels;
char hex[4];
char printed;
char printed_sum;
char word_chars;

// expect len1 = 12
// expect first_diff = 7
// expect comma_at = 5
// expect vowels = 3
// expect hex = 66 69 69 70
// expect printed = 15
// expect printed_sum = 142
// expect word_chars = 9

void print(const char *s)
{
    char i;
    char c;
    i = 0;
    while (1) {
        c = s[i];
        if (c == 0) {
            break;
        }
        printed++;
        printed_sum = printed_sum + c;
        i++;
    }
}

void main(void)
{
    char i;
    char a;
    char b;
    int v;
    len1 = 0;
    while (greeting[len1] != 0) {
        len1++;
    }
    first_diff = 255;
    for (i = 0; i < len1; i++) {
        a = greeting[i];
        b = other[i];
        if (a != b) {
            first_diff = i;
            break;
        }
    }
    comma_at = 255;
    vowels = 0;
    for (i = 0; i < len1; i++) {
        a = greeting[i];
        if (a == ',') {
            if (comma_at == 255) {
                comma_at = i;
            }
        }
        if (a == 'e') {
            vowels++;
        }
        if (a == 'o') {
            vowels++;
        }
    }
    v = 0xBEEF;
    for (i = 0; i < 4; i++) {
        a = v >> 12;
        hex[i] = digits[a];
        v <<= 4;
    }
    printed = 0;
    printed_sum = 0;
    print("abc");
    print(greeting);
    word_chars = 0;
    for (i = 0; i < 12; i++) {
        if (words[i] != 0) {
            word_chars++;
        }
    }
asm: end_of_test
    while (1) ;
}
