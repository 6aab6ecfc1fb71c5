// CTarget: the instructions of the built-in functions in the forms of the
// three target families. They live in the base class so that every target
// of a family writes them alike: the PIC family's 14-bit and 12-bit chips
// share one target, and the forms differ there by the current chip.
#include <cstdio>
#include <string>

#include "compiler/codegen/target/target.h"
#include "compiler/devices/catalogue.h"

namespace {

enum class CForm { PIC14, PIC12, SX };

CForm form_of(const CTarget& target) {
    if (target.family() == FAMILY_SX) return CForm::SX;
    const CDeviceInfo* chip = &current_chip();
    return has_twelve_bit_core(chip) ? CForm::PIC12 : CForm::PIC14;
}

// 0, 1, 2 for the ports a, b, c; -1 for another letter.
int port_index(char port) { return port >= 'a' && port <= 'c' ? port - 'a' : -1; }

const char* const PIC_PORTS[] = {"PORTA", "PORTB", "PORTC"};
const char* const PIC_TRIS[] = {"TRISA", "TRISB", "TRISC"};
const char* const SX_PORTS[] = {"ra", "rb", "rc"};
const char* const SX_TRIS[] = {"!ra", "!rb", "!rc"};

// The register numbers of the ports, as the 12-bit PIC's tris instruction
// and the SX's bit operands name them.
int port_register_number(int index) { return 5 + index; }

}  // namespace

const char* CTarget::port_register_name(char port) {
    const int i = port_index(port);
    if (i < 0) return nullptr;
    return form_of(*this) == CForm::SX ? SX_PORTS[i] : PIC_PORTS[i];
}

CLineArrayPtr CTarget::emit_store_tris(char port) {
    const int i = port_index(port);
    if (i < 0) return nullptr;
    switch (form_of(*this)) {
    case CForm::PIC12: return make_line_array({"\ttris " + std::to_string(port_register_number(i))});
    case CForm::SX: return emit_store_w(SX_TRIS[i], 0);
    case CForm::PIC14: break;
    }
    return emit_store_w(PIC_TRIS[i], 0);
}

void CTarget::number_operand(std::uint16_t value, std::string& buffer) {
    char text[16];
    std::snprintf(text, sizeof text, form_of(*this) == CForm::SX ? "%d" : "D'%d'", static_cast<int>(value));
    buffer = text;
}

CLineArrayPtr CTarget::emit_read_pin(char port, std::uint16_t pin) {
    const int i = port_index(port);
    if (i < 0) return nullptr;
    std::string bit;
    number_operand(pin, bit);
    if (form_of(*this) == CForm::SX)
        return make_line_array(
            {"\tclr w", "\tsnb " + std::to_string(port_register_number(i)) + "." + bit, "\tmov w, #1"});
    return make_line_array({"\tclrw", "\tbtfsc " + std::string(PIC_PORTS[i]) + ", " + bit, "\tmovlw D'1'"});
}

void CTarget::instruction_read_port(char port, std::string& buffer) {
    const int i = port_index(port);
    if (i < 0) {
        buffer.clear();
        return;
    }
    buffer = form_of(*this) == CForm::SX ? std::string("mov w, ") + SX_PORTS[i]
                                         : std::string("movf ") + PIC_PORTS[i] + ", W";
}

void CTarget::instruction_sleep(std::string& buffer) { buffer = "sleep"; }

void CTarget::instruction_nop(std::string& buffer) { buffer = "nop"; }

void CTarget::instruction_clear_watchdog(std::string& buffer) {
    buffer = form_of(*this) == CForm::SX ? "clr !wdt" : "clrwdt";
}

const char* CTarget::interrupt_control_register() { return form_of(*this) == CForm::PIC14 ? "INTCON" : nullptr; }

CLineArrayPtr CTarget::emit_store_option() {
    if (form_of(*this) == CForm::SX) return emit_store_w("!option", 0);
    return make_line_array({"\toption"});
}

const char* CTarget::mode_register_name() { return form_of(*this) == CForm::SX ? "m" : nullptr; }
