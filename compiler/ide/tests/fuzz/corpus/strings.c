/* Reads constant strings through pointer parameters, passing results back in res: the lengths 5, 6
   and 5, then 'y'. */
char n1, n2, n3, c1, res;
const char *msg = "WORLD!";
void slen(const char* s)
{
    char n;
    n = 0;
    while (s[n]) n++;
    res = n;
}
void second(char k, const char* s) { res = s[k]; }
void main(void)
{
    slen("hello");
    n1 = res;
    slen(msg);
    n2 = res;
    slen("hello");
    n3 = res;
    second(1, "xyz");
    c1 = res;
asm: {
end_of_test
}
 asm goto end_of_test
}
