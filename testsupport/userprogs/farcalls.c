// A long program for a small chip: a function of many statements fills the
// first part of program memory, so that the small functions after it start
// past the words a call of the 12-bit chips can reach directly; every call
// must still arrive.
char acc;
char hits;
int wsum;

// expect acc = 197
// expect hits = 60
// expect16 wsum = 3000

void filler(void)
{
    acc = acc + 3;
    acc = acc ^ 0;
    acc = acc + 10;
    acc = acc ^ 29;
    acc = acc + 17;
    acc = acc ^ 58;
    acc = acc + 24;
    acc = acc ^ 87;
    acc = acc + 31;
    acc = acc ^ 116;
    acc = acc + 38;
    acc = acc ^ 145;
    acc = acc + 45;
    acc = acc ^ 174;
    acc = acc + 52;
    acc = acc ^ 203;
    acc = acc + 59;
    acc = acc ^ 232;
    acc = acc + 66;
    acc = acc ^ 5;
    acc = acc + 73;
    acc = acc ^ 34;
    acc = acc + 80;
    acc = acc ^ 63;
    acc = acc + 87;
    acc = acc ^ 92;
    acc = acc + 94;
    acc = acc ^ 121;
    acc = acc + 101;
    acc = acc ^ 150;
    acc = acc + 108;
    acc = acc ^ 179;
    acc = acc + 115;
    acc = acc ^ 208;
    acc = acc + 122;
    acc = acc ^ 237;
    acc = acc + 129;
    acc = acc ^ 10;
    acc = acc + 136;
    acc = acc ^ 39;
    acc = acc + 143;
    acc = acc ^ 68;
    acc = acc + 150;
    acc = acc ^ 97;
    acc = acc + 157;
    acc = acc ^ 126;
    acc = acc + 164;
    acc = acc ^ 155;
    acc = acc + 171;
    acc = acc ^ 184;
    acc = acc + 178;
    acc = acc ^ 213;
    acc = acc + 185;
    acc = acc ^ 242;
    acc = acc + 192;
    acc = acc ^ 15;
    acc = acc + 199;
    acc = acc ^ 44;
    acc = acc + 206;
    acc = acc ^ 73;
    acc = acc + 213;
    acc = acc ^ 102;
    acc = acc + 220;
    acc = acc ^ 131;
    acc = acc + 227;
    acc = acc ^ 160;
    acc = acc + 234;
    acc = acc ^ 189;
    acc = acc + 241;
    acc = acc ^ 218;
    acc = acc + 248;
    acc = acc ^ 247;
    acc = acc + 255;
    acc = acc ^ 20;
    acc = acc + 262;
    acc = acc ^ 49;
    acc = acc + 269;
    acc = acc ^ 78;
    acc = acc + 276;
    acc = acc ^ 107;
}

char late1(char v)
{
    hits++;
    return v + 1;
}

int late2(char v)
{
    int w;
    hits++;
    w = v;
    w = w * 300;
    return w;
}

void late3(void)
{
    hits = hits + 10;
}

void main(void)
{
    char i;
    acc = 0;
    hits = 0;
    wsum = 0;
    filler();
    for (i = 0; i < 5; i++) {
        acc = late1(acc);
        wsum = wsum + late2(i);
        late3();
    }
    filler();
asm: end_of_test
    while (1) ;
}
