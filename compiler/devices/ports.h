// The I/O ports A, B and C of the chips of the catalogue: which of them a
// chip has, and where a 14-bit PIC keeps their data and direction registers.
#pragma once

struct CDeviceInfo;

// The ports among A, B and C that the chip has, as upper-case letters in
// order ("AB", "ABC", "BC"); empty for the 8-pin PICs, whose one port is
// GPIO, and for null.
const char* chip_ports(const CDeviceInfo* device);

// "GPIO" for an 8-pin PIC, whose one port takes the place of port A;
// null for any other chip.
const char* chip_gpio_port_name(const CDeviceInfo* device);

// 1 when the chip has the port (a letter 'a' to 'c' or 'A' to 'C'), else 0.
int chip_has_port(const CDeviceInfo* device, char port);

// The address of a port's data or direction register of a 14-bit PIC chip,
// by the name its assembler header gives it (PORTA to PORTC, TRISA to
// TRISC), when the chip has that port; -1 for any other name or chip.
int chip_port_register_address(const CDeviceInfo* device, const char* name);

// 1 when name is how the chip's assembly names one of its ports: PORTA to
// PORTC on a PIC with those ports, GPIO on an eight-pin PIC (exactly, as the
// assembler's symbols are written), ra to rc on an SX (in any case); else 0.
int is_chip_port_name(const CDeviceInfo* device, const char* name);
