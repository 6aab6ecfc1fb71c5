/*
 * Decides what a typed or stored text means as an operand and turns it into C code or a simulated
 * value. classify_operand sorts the text into a form and constant_number_value reads numbers;
 * KVOperand relies on both, in SetOperand for typed text and in Serialize for stored text, which
 * follow different rules. Variables and key assignments are kept in VarManager and KVKeyMap, whose
 * Serialize methods fix the order of the stored fields. The string helpers at the end stand apart
 * from these.
 */
#include "tessarin/document/operands.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

int constant_number_value(std::string_view text) {
    int base = 10;
    // "0x" with nothing after it stays decimal and fails at the x, giving -1.
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return -1;
    int value = 0;
    for (char c : text) {
        // Starting at base marks the character as no digit; unless a branch below replaces it, the
        // check after them returns -1.
        int digit = base;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && lower(c) >= 'a' && lower(c) <= 'f') {
            digit = lower(c) - 'a' + 10;
        }
        if (digit >= base) return -1;
        // The test comes before the multiplication, so the int never overflows. With a 32-bit int,
        // "2147483648" reaches 214748364 with digit 8 left; the limit is (2147483647 - 8) / 10 =
        // 214748363, so the value becomes the largest int and stays there for further digits.
        value = value > (std::numeric_limits<int>::max() - digit) / base ? std::numeric_limits<int>::max()
                                                                         : value * base + digit;
    }
    return value;
}

OperandForm classify_operand(std::string_view text, int largest_value) {
    if (text.empty()) return OperandForm::Invalid;
    // Text of digits alone is settled here and never becomes a name: "256" is Invalid under the
    // default limit. "0x10" is not all digits and ends up as a Name, so hexadecimal cannot be
    // typed as a number.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const int value = constant_number_value(text);
        return value >= OPERAND_SMALLEST_VALUE && value <= largest_value ? OperandForm::Number : OperandForm::Invalid;
    }
    if (text.size() == 3 && text[0] == '\'' && text[2] == '\'') {
        // Unsigned, so that characters above 127 don't turn negative and fail the comparison with
        // the blank.
        const unsigned char middle = static_cast<unsigned char>(text[1]);
        if (middle >= ' ' && middle != '\\' && middle != '\'') return OperandForm::Character;
        return OperandForm::Invalid;
    }
    if (text.size() > static_cast<std::size_t>(LONGEST_VARIABLE_NAME)) return OperandForm::Invalid;
    if (!std::all_of(text.begin(), text.end(), is_name_char)) return OperandForm::Invalid;
    return OperandForm::Name;
}

bool KVOperand::SetOperand(std::string_view text, int largest_value) {
    const OperandForm form = classify_operand(text, largest_value);
    if (form == OperandForm::Invalid) return false;
    m_text.assign(text);
    // Invalid has already returned, so whatever is not a name is a number or a character.
    m_is_constant = form != OperandForm::Name;
    return true;
}

std::string KVOperand::GetCode() const {
    if (!m_is_constant) return "TSV_" + m_text;
    // A number is written as its value: the C compiler would read leading
    // zeros as octal.
    return IsCharConstant() ? m_text : std::to_string(GetIntValue());
}

bool KVOperand::IsCharConstant() const { return m_is_constant && classify_operand(m_text) == OperandForm::Character; }

int KVOperand::GetIntValue() const {
    if (!m_is_constant) return 0;
    // The cast keeps the code within 0 to 255 where char is signed.
    if (IsCharConstant()) return static_cast<unsigned char>(m_text[1]);
    return std::max(constant_number_value(m_text), 0);
}

const Variable* VarManager::find(std::string_view name) const {
    auto it = m_variables.find(name);
    return it == m_variables.end() ? nullptr : &it->second;
}

bool VarManager::AddVariable(std::string_view name) {
    // emplace leaves an existing variable and its value alone and reports false in second.
    return m_variables.emplace(std::string(name), Variable(std::string(name))).second;
}

bool VarManager::RemoveVariable(std::string_view name) {
    auto it = m_variables.find(name);
    if (it == m_variables.end()) return false;
    m_variables.erase(it);
    return true;
}

std::uint8_t VarManager::GetVariableValue(std::string_view name) const {
    const Variable* variable = find(name);
    return variable ? variable->GetValue() : 0;
}

void VarManager::SetVariableValue(std::string_view name, std::uint8_t value) {
    auto it = m_variables.find(name);
    if (it != m_variables.end()) it->second.SetValue(value);
}

void VarManager::ResetValues() {
    for (auto& entry : m_variables) entry.second.SetValue(0);
}

std::string KVKeyMap::GetKeyInstance(int key) const {
    return key >= 0 && key < KEY_COUNT ? m_instances[static_cast<std::size_t>(key)] : std::string();
}

std::int32_t KVKeyMap::GetKeyElement(int key) const {
    return key >= 0 && key < KEY_COUNT ? m_elements[static_cast<std::size_t>(key)] : 0;
}

void KVKeyMap::SetKeyInstance(int key, std::string_view instance_name) {
    if (key >= 0 && key < KEY_COUNT) m_instances[static_cast<std::size_t>(key)].assign(instance_name);
}

void KVKeyMap::SetKeyElement(int key, std::int32_t element) {
    if (key >= 0 && key < KEY_COUNT) m_elements[static_cast<std::size_t>(key)] = element;
}

void KVKeyMap::RemoveKeyInstance(std::string_view instance_name) {
    // Goes through all keys without stopping at a match, since one component may be assigned to
    // several.
    for (std::size_t k = 0; k < m_instances.size(); ++k) {
        const std::string& name = m_instances[k];
        // std::equal takes its length from the first range alone, so unequal lengths must be ruled
        // out before it.
        if (name.size() != instance_name.size()) continue;
        if (!std::equal(name.begin(), name.end(), instance_name.begin(),
                        [](char a, char b) { return lower(a) == lower(b); }))
            continue;
        m_instances[k].clear();
        m_elements[k] = 0;
    }
}

// The text must not point into out, which is cleared first. For "a,,b" split at commas, start
// moves 0, 2, 3, 5: "a" is taken, the empty piece at 2 is skipped, "b" is taken, and 5 is past the
// size of 4, which ends the loop.
void SplitString(std::string_view text, std::string_view delimiters, std::vector<std::string>& out) {
    out.clear();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(delimiters, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

int CompareStrings(const std::string& a, const std::string& b) { return a.compare(b); }

long SortStrings(std::vector<std::string>& strings,
                 const std::function<int(const std::string&, const std::string&)>& compare) {
    const auto start = std::chrono::steady_clock::now();
    // Stable, so strings that compare as equal keep their order. The compare function must give a
    // consistent ordering, as the standard sort requires.
    std::stable_sort(strings.begin(), strings.end(),
                     [&](const std::string& a, const std::string& b) { return compare(a, b) < 0; });
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

bool IsAllLetters(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

void KVOperand::Serialize(Archive& ar) {
    ar.exchange(m_text);
    ar.exchange_flag(m_is_constant);
    // A constant that is neither a number nor a character has no value for
    // the simulation or the chip.
    if (ar.is_loading() && m_is_constant && classify_operand(m_text) != OperandForm::Character &&
        constant_number_value(m_text) < 0) {
        ar.fail("constant operand \"" + m_text + "\" is neither a number nor a character");
    }
}

void Variable::Serialize(Archive& ar) { ar.exchange(m_name); }

void VarManager::Serialize(Archive& ar) {
    if (ar.is_storing()) {
        ar.write_count(m_variables.size());
        for (const auto& [name, variable] : m_variables) {
            ar.write_string(name);
            ar.WriteObject(&variable);
        }
        return;
    }
    // Reached only when loading, since storing has returned above; the old variables go before the
    // first entry is read.
    m_variables.clear();
    // Every entry takes at least its key's length byte and a 16-bit tag.
    const std::size_t count = ar.ReadCount(3);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = ar.read_string();
        // The name becomes part of a C name: TSV_ and the name.
        if (name.empty() || name.size() > static_cast<std::size_t>(LONGEST_VARIABLE_NAME) ||
            !std::all_of(name.begin(), name.end(), is_name_char)) {
            ar.fail("\"" + name + "\" is no variable name");
        }
        // The object has to be present and of the right class, but its own name is not used; the
        // key read before it decides.
        std::unique_ptr<Variable> variable = ar.read_object_as<Variable>();
        if (!variable) {
            ar.fail("variable " + name + " without its object");
        }
        // The key names the variable; the simulated value starts at 0.
        if (!m_variables.emplace(name, Variable(name)).second) {
            ar.fail("variable " + name + " stored twice");
        }
    }
}

void KVKeyMap::Serialize(Archive& ar) {
    // No count is stored, so KEY_COUNT and the order of the two fields are part of the file
    // format.
    for (int key = 0; key < KEY_COUNT; ++key) {
        ar.exchange(m_instances[static_cast<std::size_t>(key)]);
        ar.exchange(m_elements[static_cast<std::size_t>(key)]);
    }
}
