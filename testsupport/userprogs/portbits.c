// Port B driven as outputs: whole bytes written and read back, single pins
// set and cleared by number and by a computed pin, pins tested, and a
// walking bit for a row of LEDs; the pin levels are folded into globals.
char seen[4];
char lit;
char pattern;
char pins_high;

// expect seen = 90 27 159 0
// expect lit = 2
// expect pattern = 255
// expect pins_high = 9

void main(void)
{
    char i;
    char pin;
    char led;
    set_tris_b(0);
    output_port_b(0x5A);
    seen[0] = input_port_b();
    output_high_port_b(0);
    output_low_port_b(6);
    seen[1] = input_port_b();
    pin = 2;
    output_high_port_b(pin);
    pin = pin + 5;
    output_high_port_b(pin);
    seen[2] = input_port_b();
    pins_high = 0;
    for (i = 0; i < 8; i++) {
        pins_high = pins_high + input_pin_port_b(3);
    }
    pins_high = pins_high + input_pin_port_b(0) + input_pin_port_b(6);
    lit = 0;
    pattern = 0;
    led = 1;
    for (i = 0; i < 8; i++) {
        output_port_b(led);
        pattern = pattern ^ input_port_b();
        if (input_port_b() & 0x24) {
            lit++;
        }
        led <<= 1;
    }
    output_port_b(0);
    seen[3] = input_port_b();
asm: end_of_test
    while (1) ;
}
