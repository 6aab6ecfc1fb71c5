// Checks that a timer interrupt preserves the registers of the code it interrupts. The main loop
// loads W, FSR, PCLATH and the carry flags with known values, idles briefly and counts every
// mismatch in errs, until 30 interrupts have come.
char ticks, errs, passes, spare;

void interrupt(void)
{
    ticks++;
    spare = ticks + 3;
    // Clears the TMR0 overflow flag; left set, it would raise the interrupt again right after the
    // return.
    INTCON = INTCON & 0xFB;
}

void main(void)
{
    ticks = 0; errs = 0; passes = 0;
    // TMR0 counts every instruction cycle (the prescaler goes to the watchdog).
    asm {
        bsf STATUS, RP0
        movlw 0x08
        movwf OPTION_REG
        bcf STATUS, RP0
    }
    TMR0 = 0;
    INTCON = 0xA0;
    while (ticks < 30) {
        // W is tested before FSR and PCLATH, because reading those overwrites it.
        asm {
            movlw 0x2A
            movwf FSR
            movlw 0x05
            movwf PCLATH
            movlw 0x5A
            bsf STATUS, C
            bcf STATUS, DC
            nop
            nop
            nop
            nop
            nop
            nop
            nop
            nop
            btfss STATUS, C
            incf _errs, F
            btfsc STATUS, DC
            incf _errs, F
            xorlw 0x5A
            btfss STATUS, Z
            incf _errs, F
            movf FSR, W
            xorlw 0x2A
            btfss STATUS, Z
            incf _errs, F
            movf PCLATH, W
            xorlw 0x05
            btfss STATUS, Z
            incf _errs, F
            clrf PCLATH
        }
        passes++;
    }
    INTCON = 0;
asm: {
end_of_test
}
 asm goto end_of_test
}
