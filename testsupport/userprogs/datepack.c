// A date packed into 16 bits (year since 2000 in 7 bits, month in 4, day in
// 5), a time into 16 bits (hours 5, minutes 6, seconds halved 5), unpacked
// again, and dates compared by their packed values.
int d1;
int d2;
int t1;
char year;
char month;
char day;
char hours;
char minutes;
char seconds;
char later;

// expect16 d1 = 13712
// expect16 d2 = 13859
// expect16 t1 = 49021
// expect year = 26
// expect month = 12
// expect day = 16
// expect hours = 23
// expect minutes = 59
// expect seconds = 58
// expect later = 1

int pack_date(char y, char m, char d)
{
    int v;
    int t;
    v = y;
    v <<= 9;
    t = m;
    t <<= 5;
    v = v | t;
    v = v | d;
    return v;
}

int pack_time(char h, char m, char s)
{
    int v;
    int t;
    v = h;
    v <<= 11;
    t = m;
    t <<= 5;
    v = v | t;
    v = v | (s >> 1);
    return v;
}

void main(void)
{
    d1 = pack_date(26, 12, 16);
    d2 = pack_date(27, 1, 3);
    t1 = pack_time(23, 59, 58);
    year = d1 >> 9;
    month = (d1 >> 5) & 0x0F;
    day = d1 & 0x1F;
    hours = t1 >> 11;
    minutes = (t1 >> 5) & 0x3F;
    seconds = (t1 & 0x1F) << 1;
    later = 0;
    if (d2 > d1) {
        later = 1;
    }
asm: end_of_test
    while (1) ;
}
