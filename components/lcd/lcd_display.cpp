/*
 * Gives each LCD macro two forms that have to agree: the C text for the target, from macro_text,
 * and its simulation, from SimMacroCall. In the C text the other macros all end in RawSend, which
 * sends a byte as two nibbles. The simulation splits the work: raw_send and command set pin levels
 * and add up cycles, while put_character and obey change m_memory and m_cursor. Both forms share
 * the macro numbers, which index m_macros, and the pin layout set up in the constructor.
 */
#include "components/lcd/lcd_display.h"

#include "components/common/strings.h"
#include "components/common/text.h"

namespace tessarin {

namespace {

// Every pin asks for port 1. Those after the first name pin 0 as the one whose port they share;
// pin 0 has -1 there because it follows no other.
KVPin lcd_pin(const std::string& name, std::int32_t bit) {
    KVPin p;
    p.PinName = name;
    p.Direction = ioOutput;
    p.DesiredPort = 1;
    p.PortMandatory = 0;
    p.BitMandatory = -1;
    p.DesiredBit = bit;
    p.SamePortAsID = bit == 0 ? -1 : 0;
    return p;
}

// Each row is an id, the English text and the French one. Macro and parameter names go straight
// into the generated C, so they must be valid C identifiers.
constexpr LocalString kStrings[] = {
    {103, "Start", "Init"},
    {104, "Clear", "Efface"},
    {105, "PrintASCII", "Ecrit_car"},
    {106, "Command", "Command"},
    {107, "RawSend", "RawSend"},
    {108, "Cursor", "Curseur"},
    {109, "PrintNumber", "Ecrit_Num"},
    {110, "LCD Display", "Afficheur LCD"},
    {111, "Data", "Data"},
    {112, "RS", "RS"},
    {113, "Enable", "Enable"},
    {114, "Character", "Lettre"},
    {115, "in", "in"},
    {116, "in", "in"},
    {117, "mask", "mask"},
    {118, "x", "x"},
    {119, "y", "y"},
    {120, "Number", "Nombre"},
};

std::string text(std::int32_t id) { return load_string(kStrings, id); }

// The id is used as an index unchecked, so it must be one of the Macro values.
const std::string& name_of(const std::vector<KVMacro>& macros, int id) {
    return macros[static_cast<std::size_t>(id)].MacroName;
}

const std::string& parameter(const std::vector<KVMacro>& macros, int id, std::size_t k) {
    return macros[static_cast<std::size_t>(id)].MacroParams.as_strings()[k];
}

}  // namespace

LcdDisplay::LcdDisplay() : TableComponent(kLcdClassId) {
    // Pin index and desired bit are the same number: 0 to 3 for data, 4 for RS, 5 for Enable. The
    // 0x10 mask and the 0x05 in RawSend's strobe rely on this.
    for (std::int32_t i = 0; i < 4; ++i) m_pins.push_back(lcd_pin(text(111) + std::to_string(i + 1), i));
    m_pins.push_back(lcd_pin(text(112), 4));
    m_pins.push_back(lcd_pin(text(113), 5));
    // The order must follow enum Macro, because ids index this vector. The closing true makes
    // Command and RawSend private.
    m_macros = {make_macro(text(103), {}),
                make_macro(text(104), {}),
                make_macro(text(105), {text(114)}),
                make_macro(text(106), {text(115)}, false, true),
                make_macro(text(107), {text(116), text(117)}, false, true),
                make_macro(text(108), {text(118), text(119)}),
                make_macro(text(109), {text(120)})};
    name_macros(kStrings, {103, 104, 105, 106, 107, 108, 109});
    m_description = text(110);
}

std::string LcdDisplay::macro_text(std::int32_t id) const {
    const KVPin& first = m_pins[0];
    // Only pin 0 is looked at; a later pin without a connection still yields code.
    if (first.Port == -1 || first.Bit == -1)
        return "//LCD Display not properly connected.\n//" + name_of(m_macros, id) + " code unavailable\n";
    const std::string L(1, port_letter());
    const std::string& command_name = name_of(m_macros, Command);
    const std::string& raw = name_of(m_macros, RawSend);
    switch (id) {
    case Start: {
        // The 0xC0 keeps the direction of port bits 6 and 7, which the display does not use, and
        // makes the lower six outputs.
        std::string t = "set_bit(STATUS, RP0);\nTRIS" + L + " = TRIS" + L + " & 0xC0;\nclear_bit(STATUS, RP0);\n" +
                        "delay_ms(2);\n";
        // RawSend splits each byte, so 0x33 and 0x32 reach the data lines as 3, 3, 3, 2.
        for (const char* byte : {"0x33", "0x32", "0x2c", "0x06", "0x0c"}) t += command_name + "(" + byte + ");\n";
        return t + name_of(m_macros, Clear) + "();\n";
    }
    case Clear: return command_name + " (0x01);\ndelay_ms(1);\n" + command_name + " (0x02);\ndelay_ms(1);\n";
    case PrintASCII: return raw + "(" + parameter(m_macros, PrintASCII, 0) + ", 0x10);\n";
    case PrintNumber: return raw + "(0x30 + (" + parameter(m_macros, PrintNumber, 0) + " % 10), 0x10);\n";
    case Command: return raw + "(" + parameter(m_macros, Command, 0) + ", 0);\n";
    case Cursor: {
        const std::string& x = parameter(m_macros, Cursor, 0);
        const std::string& y = parameter(m_macros, Cursor, 1);
        return "if (" + y + "==0)\n\t" + y + "=0x80;\nelse\n\t" + y + "=0xc0;\n" + command_name + "(" + y + "+" + x +
               ");\n";
    }
    case RawSend: {
        const std::string& in = parameter(m_macros, RawSend, 0);
        const std::string& mask = parameter(m_macros, RawSend, 1);
        // Pulses Enable once for the high nibble and once for the low. The whole text holds five
        // delay_ms(1) calls, which are the ms(5) in raw_send.
        const std::string strobe =
            "set_bit (PORT" + L + ", 0x05 ) ;\ndelay_ms(1);\nclear_bit ( PORT" + L + ", 0x05 ) ;\n";
        return "unsigned char pt ;\npt = ((" + in + " >> 4) & 0x0f ) | " + mask + " ;\npt = pt | (PORT" + L +
               " & 0xc0) ;\nPORT" + L + " = pt ;delay_ms(1);\n" + strobe + "pt = (" + in + " & 0x0f ) | " + mask +
               " ;\npt = pt | (PORT" + L + " & 0xc0) ;\nPORT" + L + " = pt ;\ndelay_ms(1);\n" + strobe +
               "delay_ms(1);\n";
    }
    default: return std::string();
    }
}

void LcdDisplay::clear_memory() {
    m_cursor = 0;
    m_memory.fill(0);
}

HRESULT LcdDisplay::StartSimulation() {
    m_simulating = -1;
    clear_memory();
    return S_OK;
}

HRESULT LcdDisplay::StopSimulation() {
    m_simulating = 0;
    redraw();
    return S_OK;
}

// Both nibbles are timed, but only the low one is put on the pins, since it is what the generated
// code leaves there. At 4 MHz ms(5) is 5000, so a count of 0 becomes 5052.
void LcdDisplay::raw_send(std::uint8_t in, std::uint8_t mask, std::int32_t& count, Variant* affected) {
    drive_pins(static_cast<std::uint8_t>((in & 0x0F) | mask), 6, affected);
    count = static_cast<std::int32_t>(round_half_even(ms(5) + count + 52));
}

void LcdDisplay::command(std::uint8_t in, std::int32_t& count, Variant* affected) {
    // Added before raw_send because rounding half to even depends on the whole sum: at 400 Hz 0.5
    // + 7 + 52 gives 60, while adding 7 afterwards would give 59.
    count += 7;
    raw_send(in, 0, count, affected);
}

// The cursor stops at 80 and does not wrap, so further characters are dropped until it is moved or
// reset.
void LcdDisplay::put_character(std::uint8_t character) {
    if (m_cursor >= 0 && m_cursor < kCells) {
        std::uint8_t& cell = m_memory[static_cast<std::size_t>(m_cursor)];
        if (cell != character) {
            cell = character;
            redraw();
        }
        ++m_cursor;
    }
}

void LcdDisplay::obey(std::uint8_t instruction) {
    if (instruction & 0x80) {
        // Set the address: the second line starts at 0x40.
        const int address = instruction & 0x7F;
        // 0xC0 carries address 0x40 and becomes cell 40, the first of the second row.
        m_cursor = static_cast<std::int16_t>(address >= 0x40 ? kRowLength + (address - 0x40) : address);
    } else if (instruction == 0x01) {
        clear_memory();
        redraw();
    } else if ((instruction & 0xFE) == 0x02) {
        // The mask drops bit 0, so 0x02 and 0x03 both come here. The characters stay.
        m_cursor = 0;
    }
}

void LcdDisplay::print(std::uint8_t character, std::int32_t& count, Variant* affected) {
    put_character(character);
    count += 8;
    raw_send(character, 0x10, count, affected);
}

void LcdDisplay::clear(std::int32_t& count, Variant* affected) {
    clear_memory();
    // This sets pins and cycles only; the memory is already empty. One run stands for the two
    // Commands of the C text: at 4 MHz 2018 + 2 * 5059 = 12136.
    std::int32_t cmd = 0;
    command(0x02, cmd, affected);
    count = static_cast<std::int32_t>(round_half_even(ms(2) + 18)) + 2 * cmd;
    redraw();
}

HRESULT LcdDisplay::SimMacroCall(std::int32_t id, const Variant& vParams, std::uint8_t* pRetVal, Variant* pvAffected,
                                 std::int32_t* pCycles) {
    if (!pRetVal || !pvAffected || !pCycles) return E_POINTER;
    // An unknown id succeeds and leaves the outputs as they were.
    if (!macro(id)) return S_OK;
    const std::vector<std::uint8_t>& bytes = vParams.as_bytes();
    // A parameter the caller left out reads as 0.
    auto byte = [&](std::size_t k) -> std::uint8_t { return k < bytes.size() ? bytes[k] : 0; };
    std::int32_t count = 0;
    switch (id) {
    case RawSend:
        raw_send(byte(0), byte(1), count, pvAffected);
        // The mask's bit 4 is the register select line: data, else an instruction.
        if (byte(1) & 0x10)
            put_character(byte(0));
        else
            obey(byte(0));
        break;
    case Command:
        command(byte(0), count, pvAffected);
        obey(byte(0));
        break;
    case PrintASCII: print(byte(0), count, pvAffected); break;
    case PrintNumber: print(static_cast<std::uint8_t>(0x30 + byte(0) % 10), count, pvAffected); break;
    case Clear: clear(count, pvAffected); break;
    case Start: {
        // The five setup commands cost the same, so one is run and charged five times: at 4 MHz
        // 2033 + 5 * 5059 + 12136 = 39464.
        std::int32_t cmd = 0;
        command(0x0C, cmd, pvAffected);
        std::int32_t clr = 0;
        clear(clr, pvAffected);
        count = static_cast<std::int32_t>(round_half_even(ms(2) + 33)) + 5 * cmd + clr;
        break;
    }
    case Cursor: {
        // Sets the cell index directly, without obey: x = 3 and y = 1 give 43.
        m_cursor = static_cast<std::int16_t>(byte(0) + 40 * byte(1));
        std::int32_t cmd = 0;
        command(static_cast<std::uint8_t>(m_cursor), cmd, pvAffected);
        count += 24 + cmd;
        break;
    }
    default: break;
    }
    *pCycles = count;
    *pRetVal = 0;
    return S_OK;
}

HRESULT LcdDisplay::get_property_page(PropertyPage* page) const {
    return answer(page, PropertyPage{"LCD Display Properties",
                                     "There are no properties to adjust for this component. For further information "
                                     "on this component, select 'Help'.",
                                     {}});
}

}  // namespace tessarin
