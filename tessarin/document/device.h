// The target chip of a flowchart: what its device definition file says (pins,
// ports, ADC channels, clock and timer figures, C declarations and the C
// templates of the icons), and its simulated state (port registers, ADC
// inputs, instruction cycles, timer and interrupt sources).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The simulated port registers: per port the 8 pin levels and which pins a
// component has driven. Out-of-range ports and bits are ignored by the
// setters and read as 0 by the getters.
class KVPort {
public:
    explicit KVPort(int count = 0);
    int get_count() const { return static_cast<int>(m_values.size()); }
    void SetPort(int port, std::uint8_t value);
    // value := (value AND NOT mask) OR (v AND mask)
    void SetPortMasked(int port, std::uint8_t value, std::uint8_t mask);
    std::uint8_t GetPort(int port) const;
    // Every value 0; the driven marks stay.
    void ClearValues();
    void SetBit(int port, int bit);
    void ClearBit(int port, int bit);
    bool GetBit(int port, int bit) const;
    // Once driven, a pin stays marked until the next simulation starts.
    void SetDriven(int port, int bit);
    bool IsDriven(int port, int bit) const;
    // Every driven mark cleared, as a new simulation starts.
    void clear_driven();

private:
    bool valid(int port, int bit = 0) const { return port >= 0 && port < get_count() && bit >= 0 && bit < 8; }
    std::vector<std::uint8_t> m_values;
    std::vector<std::uint8_t> m_driven;
};

// The simulated ADC inputs: a value per channel and whether an analogue
// component is connected to it.
class KVAnalogueChannels {
public:
    explicit KVAnalogueChannels(int count = 0);
    int get_count() const { return static_cast<int>(m_values.size()); }
    double GetValue(int channel) const;
    void SetValue(int channel, double value);
    std::uint8_t IsInUse(int channel) const;
    void SetInUse(int channel, std::uint8_t in_use);
    // Every value 0.0; the in-use marks stay.
    void ClearValues();

private:
    bool valid(int channel) const { return channel >= 0 && channel < get_count(); }
    std::vector<double> m_values;
    std::vector<std::uint8_t> m_in_use;
};

// The [Code] templates of a device definition file, in the file's order.
enum DeviceTemplate {
    TPL_DIRECTIVES,
    TPL_INITIALISE,
    TPL_INT_INIT,
    TPL_INT_HANDLER_TIMER,
    TPL_INT_HANDLER_INT_PIN,
    TPL_INT_HANDLER_PORT_B,
    TPL_INPUT_FULL,
    TPL_INPUT_ONE_BIT,
    TPL_INPUT_MASK,
    TPL_OUTPUT_FULL,
    TPL_OUTPUT_ONE_BIT,
    TPL_OUTPUT_MASK,
    TPL_DELAY_S,
    TPL_DELAY_MS,
    TPL_INT_ENABLE_TIMER,
    TPL_INT_DISABLE_TIMER,
    TPL_INT_ENABLE_INT_PIN,
    TPL_INT_DISABLE_INT_PIN,
    TPL_INT_ENABLE_PORT_B,
    TPL_INT_DISABLE_PORT_B,
    TPL_ADC_CAPTURE,
    TPL_ADC_HIGH,
    TPL_ADC_LOW,
    TEMPLATE_COUNT,
};
// The key of each template in the file's [Code] section.
extern const char* const DEVICE_TEMPLATE_KEYS[TEMPLATE_COUNT];

// The interrupt sources, as bits of an interrupt mask.
enum InterruptSource { INT_SOURCE_TIMER = 1, INT_SOURCE_INT_PIN = 2, INT_SOURCE_PORT_B = 4 };

class KVOperand;

class KVDevice {
public:
    static constexpr std::uint16_t NO_PORT = 0xFFFF;

    virtual ~KVDevice() = default;

    // Reads <folder>/<chip name>.tsd (the file found whatever the case of its
    // name). False at the first missing or invalid entry, with the device
    // emptied. The chip name must be a plain file title: a name with a
    // folder separator is refused.
    bool LoadDeviceDefinition(const std::string& folder, const std::string& chip_name);

    const std::string& GetName() const { return m_name; }
    int get_pin_count() const { return m_pin_count; }
    const std::string& get_pin_name(int pin) const;  // pins from 0
    // High byte port, low byte bit; NO_PORT for a pin on no port.
    std::uint16_t get_pin_port(int pin) const;
    // The pin number (from 1) of an ADC channel.
    int get_adc_pin(int channel) const;
    const std::vector<std::string>& get_definitions() const { return m_definitions; }
    const std::string& get_template(DeviceTemplate which) const { return m_templates[which]; }

    int GetPortCount() const { return m_port_count; }
    int GetPortMask(int port) const;
    // The bits of the port whose pins the chip drives and reads as port pins
    // under the configuration its program gets at the clock (Hz): the port's
    // pins less those the crystal takes (all but the internal oscillator's
    // clock need one) and those that only read (the reset input).
    int GetDriveMask(int port, long clock) const;
    // The bits of the port that the crystal takes at the clock: they read 0.
    int GetOscillatorMask(int port, long clock) const;
    // The bits of the port whose pins only read: the reset input, high while
    // the program runs unless something drives it.
    int GetInputOnlyMask(int port) const;
    // The bits of the port whose pins are open-drain outputs: they pull low
    // and let the pin float for a 1, so a load to ground sees 0.
    int GetOpenDrainMask(int port) const;
    // The bits of the port whose pins the chip drives high at the clock: the
    // drive mask less the open-drain pins.
    int GetHighDriveMask(int port, long clock) const;
    // The bits of the port whose pins can serve a component's pin at the
    // clock: for a pin the chip drives (an LED) those it drives high too,
    // for one it reads (a switch) those of the drive mask.
    int GetUsableMask(int port, long clock, bool driven) const;
    // The clock of the internal oscillator (Hz), which frees the crystal's
    // pins; 0 when the chip has none.
    int get_internal_clock() const { return m_internal_clock; }
    int GetMaxClock() const { return m_max_clock; }
    int GetPrescalerBits() const { return m_prescaler_bits; }
    double GetTimerFrequency(double clock, double prescale) const;
    // Clock periods per instruction cycle (ClockDivider).
    int get_clock_divider() const { return m_clock_divider; }
    int GetADCCount() const { return m_adc_count; }
    int GetADCBits() const { return m_adc_bits; }

    // The sections of the generated C file.
    void WriteDefines(std::string& out) const;
    void WriteDirectives(std::string& out, long clock) const;
    void WriteInitialisation(std::string& out) const;
    void WriteInterruptInitialisation(std::string& out) const;
    // Appends the handlers of the sources in the mask as one if-else chain.
    void WriteInterruptHandlers(std::string& out, unsigned source_mask) const;

    // The C of the input, output, delay and interrupt icons.
    void MakeInputCode(std::string& out, bool one_bit, bool masked, std::uint32_t mask, int port,
                       const KVOperand& operand, int level) const;
    void MakeOutputCode(std::string& out, bool one_bit, bool masked, std::uint32_t mask, int port,
                        const KVOperand& operand, int level) const;
    void MakeDelayCode(std::string& out, bool milliseconds, const KVOperand& amount, int level) const;
    void MakeInterruptCode(std::string& out, bool enable, int source, std::uint32_t prescaler_option, int level) const;
    const std::string& GetADCCaptureCode() const { return m_templates[TPL_ADC_CAPTURE]; }
    const std::string& GetADCHighCode() const { return m_templates[TPL_ADC_HIGH]; }
    const std::string& GetADCLowCode() const { return m_templates[TPL_ADC_LOW]; }

    // Simulation.
    void SimulationStarted();
    // The clock the simulated program runs at, which chooses the pins the
    // chip's configuration takes (the chip window shows those as the chip has them).
    void set_simulated_clock(long clock) { m_simulated_clock = clock; }
    long get_simulated_clock() const { return m_simulated_clock; }
    void SimulationStopped() { m_simulating = false; }
    bool IsSimulating() const { return m_simulating; }
    bool pin_states_shown() const { return m_pin_states_shown; }
    void CopyPortsTo(KVPort& ports) const;
    void CopyPortsFrom(const KVPort& ports);
    void CopyADCFrom(const KVAnalogueChannels& channels);
    const KVPort& get_ports() const { return m_ports; }
    const KVAnalogueChannels* get_adc_channels() const { return m_adc_count > 0 ? &m_adc : nullptr; }
    void AddCycles(std::int64_t cycles) { m_cycles += cycles; }
    std::int64_t get_cycles() const { return m_cycles; }
    // Whether a timer 0 interrupt is to run now: one for each overflow that
    // came outside an interrupt (those inside one leave one more), taken one
    // call at a time while no interrupt runs. The overflows keep the timer's
    // phase.
    bool TimerInterruptDue();
    // The instruction cycles the compiled program spends on each timer
    // interrupt around the interrupt macro's own code: entering the
    // interrupt function, saving and restoring the registers, finding the
    // source, calling the macro and returning (0 when the device file does
    // not say).
    int GetTimerInterruptCycles() const { return m_timer_interrupt_cycles; }
    bool PortBChangeDue(const KVPort& next) const;
    bool IntPinEdgeDue(const KVPort& next) const;
    void SetPrescaler(std::uint32_t option);
    std::int64_t get_prescale() const { return m_prescale; }
    void SetInterruptEnabled(unsigned sources, bool on);
    unsigned get_interrupt_enables() const { return m_interrupt_enables; }
    void EnterInterrupt() { m_in_interrupt = true; }
    void LeaveInterrupt() { m_in_interrupt = false; }

private:
    void clear();

    std::string m_name;
    int m_pin_count = 0;
    std::vector<std::string> m_pin_names;
    std::vector<std::uint16_t> m_pin_ports;
    std::vector<std::uint16_t> m_adc_pins;
    std::vector<std::uint16_t> m_port_masks;
    std::vector<std::uint16_t> m_oscillator_masks;
    std::vector<std::uint16_t> m_input_only_masks;
    std::vector<std::uint16_t> m_open_drain_masks;
    int m_internal_clock = 0;
    int m_port_count = 0;
    int m_adc_count = 0;
    int m_adc_bits = 0;
    int m_max_clock = 0;
    int m_prescaler_bits = 0;
    std::string m_templates[TEMPLATE_COUNT];
    std::vector<std::string> m_definitions;
    int m_clock_divider = 0;
    int m_timer_overflow = 0;
    int m_timer_interrupt_cycles = 0;

    bool m_simulating = false;
    long m_simulated_clock = 0;
    bool m_pin_states_shown = false;
    std::int64_t m_cycles = 0;  // 64-bit: a long simulation passes 2^31 cycles
    unsigned m_interrupt_enables = 0;
    bool m_in_interrupt = false;
    std::int64_t m_prescale = 1;
    std::int64_t m_last_timer_event = 0;
    std::int64_t m_timer_overflows_due = 0;
    bool m_timer_flag_set_in_interrupt = false;
    KVPort m_ports;
    KVAnalogueChannels m_adc;
};

// The titles of the .tsd files in the folder, in upper case, sorted.
std::vector<std::string> BuildDeviceList(const std::string& folder);
// A device loaded from the folder, or null when the chip is not in the device
// list or its file fails.
std::unique_ptr<KVDevice> CreateDevice(const std::string& folder, const std::string& chip_name);
