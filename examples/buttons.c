// Counts the presses of a button on RB0 and shows the count on RB1 to RB7.
char presses;
char previous;

void show(void)
{
    PORTB = presses << 1;
}

void poll(void)
{
    char now;
    now = PORTB & 1;
    if (now != previous)
    {
        previous = now;
        if (now)
        {
            presses++;
            show();
        }
    }
}

void main(void)
{
    // RB0 is an input, the other pins of port B are outputs.
    asm {
        bsf STATUS, RP0
        movlw 1
        movwf TRISB
        bcf STATUS, RP0
    }
    presses = 0;
    previous = 0;
    while (1)
    {
        poll();
    }
}
