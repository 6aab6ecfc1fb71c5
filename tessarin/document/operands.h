// Operands, variables and the key map of a flowchart, and the small string
// helpers of its dialogs.
//
// An operand is what a user types where an icon wants a value: a decimal
// number, a character constant such as 'A', or the name of a flowchart
// variable. Every flowchart variable is an 8-bit char in the generated C,
// named "TSV_" followed by its name.
#pragma once

#include "tessarin/document/archive.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The limits of the operand check.
inline constexpr int OPERAND_SMALLEST_VALUE = 0;
inline constexpr int OPERAND_LARGEST_VALUE = 255;
inline constexpr int LONGEST_VARIABLE_NAME = 32;

enum class OperandForm { Invalid, Number, Character, Name };

// What a text is by the operand rule: a number of digits only from 0 to the
// largest value, a character constant (a quote, one character from the blank
// up, a quote; not the backslash or the quote itself, which C would not take
// as written), or a name of 1 to 32 letters, digits and underscores (a leading
// digit is allowed).
OperandForm classify_operand(std::string_view text, int largest_value = OPERAND_LARGEST_VALUE);

// The value of a number constant: decimal digits (leading zeros change
// nothing: "010" is 10, "09" is 9), or "0x" and hexadecimal digits, which only
// a stored file may hold. -1 for a text that is neither ("0X10", "12a", "");
// values beyond the largest int are the largest int.
int constant_number_value(std::string_view text);

class KVOperand : public KVObject {
public:
    const char* get_class_name() const override { return "KVOperand"; }
    // The text, then the constant flag as 32 bits (any non-zero value is true).
    void Serialize(Archive& ar) override;

    // Checks the text; on success takes it over and answers true, otherwise
    // changes nothing.
    bool SetOperand(std::string_view text, int largest_value = OPERAND_LARGEST_VALUE);
    const std::string& GetText() const { return m_text; }
    bool is_constant() const { return m_is_constant; }
    // A number's decimal value, a character constant as written, otherwise
    // "TSV_" + the name.
    std::string GetCode() const;
    bool IsCharConstant() const;
    // 0 for a variable, the character's code, or the number cut to 8 bits.
    std::uint8_t GetByteValue() const { return static_cast<std::uint8_t>(GetIntValue()); }
    // 0 for a variable, the character's code, or the number (up to 1000 for a delay).
    int GetIntValue() const;

private:
    std::string m_text = "0";
    bool m_is_constant = true;
};

class Variable : public KVObject {
public:
    Variable() = default;
    explicit Variable(std::string name) : m_name(std::move(name)) {}
    const char* get_class_name() const override { return "Variable"; }
    // The name alone; the value is simulated, never stored.
    void Serialize(Archive& ar) override;
    const std::string& GetName() const { return m_name; }
    std::uint8_t GetValue() const { return m_value; }
    void SetValue(std::uint8_t value) { m_value = value; }

private:
    std::string m_name;
    std::uint8_t m_value = 0;  // simulated; never stored
};

// The flowchart's variables, by name (case-sensitive).
class VarManager {
public:
    bool HasVariable(std::string_view name) const { return find(name) != nullptr; }
    // False when the name exists already.
    bool AddVariable(std::string_view name);
    // False when no variable has the name.
    bool RemoveVariable(std::string_view name);
    // The simulated value; 0 for a name that is not a variable.
    std::uint8_t GetVariableValue(std::string_view name) const;
    // Ignored for a name that is not a variable.
    void SetVariableValue(std::string_view name, std::uint8_t value);
    // Every value 0, as a simulation starts.
    void ResetValues();
    // The variables in the order of their names.
    const std::map<std::string, Variable, std::less<>>& variables() const { return m_variables; }

    const Variable* find(std::string_view name) const;

    // The count, then per variable its name and the Variable as an object,
    // in byte order of the names (so that equal documents give equal files).
    // Reading replaces the variables; a repeated name is refused.
    void Serialize(Archive& ar);

private:
    std::map<std::string, Variable, std::less<>> m_variables;
};

// Which component key element each PC key "0" to "9" presses while simulating.
class KVKeyMap {
public:
    static constexpr int KEY_COUNT = 10;
    // "" and 0 for a key outside 0..9.
    std::string GetKeyInstance(int key) const;
    std::int32_t GetKeyElement(int key) const;
    // Ignored for a key outside 0..9.
    void SetKeyInstance(int key, std::string_view instance_name);
    void SetKeyElement(int key, std::int32_t element);
    // Unmaps every key of the component, whatever the case of its name.
    void RemoveKeyInstance(std::string_view instance_name);

    // For keys 0 to 9: the instance name, then the element as 32 bits.
    void Serialize(Archive& ar);

private:
    std::array<std::string, KEY_COUNT> m_instances{};
    std::array<std::int32_t, KEY_COUNT> m_elements{};
};

// The tokens of the text between any of the delimiters; empty tokens are dropped.
void SplitString(std::string_view text, std::string_view delimiters, std::vector<std::string>& out);
// Byte order, as strcmp: negative, 0 or positive.
int CompareStrings(const std::string& a, const std::string& b);
// Sorts in place and returns the milliseconds the sort took.
long SortStrings(std::vector<std::string>& strings,
                 const std::function<int(const std::string&, const std::string&)>& compare = CompareStrings);
// False for an empty text; true when every character is a letter.
bool IsAllLetters(std::string_view text);
