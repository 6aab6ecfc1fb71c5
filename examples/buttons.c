// Counts the presses of a button on RB0 into one byte of RAM and shows the
// count on the other port B pins. Written with the compiler's asm statements.
char presses;
char previous;

void show(void)
{
    asm movf _presses, W
    asm andlw 0xFE
    asm movwf PORTB
}

void poll(void)
{
    asm {
        movf PORTB, W
        andlw 1
        xorwf _previous, W
        btfsc STATUS, Z
        return
        xorwf _previous, F
        btfsc _previous, 0
        incf _presses, F
    }
    asm call _show
}

void main(void)
{
    asm {
        bsf STATUS, RP0
        movlw 1
        movwf TRISB
        bcf STATUS, RP0
        clrf _presses
        clrf _previous
    }
    asm: {
main_loop
    }
    asm call _poll
    asm goto main_loop
}
