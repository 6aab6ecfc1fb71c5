/* Builds a program of the dialect with the host's C compiler: char is 8 bits
   and int 16 bits, both unsigned, as the dialect has them; main becomes
   prog_main, which returns at the end mark (expect.py puts a return there). */
#include <stdint.h>
#include <stdio.h>
#define unsigned
#define char uint8_t
#define short uint16_t
#define int uint16_t
#define long uint16_t
#define main prog_main
#define set_bit(r, b) ((r) |= (uint8_t)(1u << (b)))
#define clear_bit(r, b) ((r) &= (uint8_t) ~(1u << (b)))
#define nop()
#define clear_wdt()
static uint8_t char_to_bcd(uint8_t v) { return (uint8_t)(((v / 10) << 4) | (v % 10)); }
static uint8_t bcd_to_char(uint8_t v) { return (uint8_t)((v >> 4) * 10 + (v & 15)); }
#define delay_us(n)
#define delay_ms(n)
#define delay_s(n)
#undef putchar
#define putchar(c)
/* Port B as the latch it reads back when all its pins are outputs. */
static uint8_t zek_port_b;
#define set_tris_b(v)
#define output_port_b(v) (zek_port_b = (uint8_t)(v))
#define input_port_b() zek_port_b
#define output_high_port_b(n) (zek_port_b |= (uint8_t)(1u << (n)))
#define output_low_port_b(n) (zek_port_b &= (uint8_t) ~(1u << (n)))
#define input_pin_port_b(n) ((zek_port_b >> (n)) & 1)
