// Counts up for ever in one byte of RAM.
char counter;

void main(void)
{
    counter = 0;
    while (1)
    {
        counter = counter + 1;
    }
}
