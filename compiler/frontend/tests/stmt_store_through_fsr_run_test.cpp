// Stores through FSR (an array element with a computed index, a pointer)
// whose value comes from a call: the called code reaches its own arrays
// through FSR, so the store's address must be set after the value is known.
// Run in gpsim on several chips; the values are those C gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pic_harness.h"

namespace {

const char* const kChips[] = {"PIC16F877", "PIC16F84", "PIC16F628"};

// Each store puts its value into a cell of its own: a[n] for the array
// forms, the register p names for the pointer form.
struct StoreCase {
    const char* statement;  // sets i, then stores
    const char* name;       // the variable the store reaches
    int offset;             // the element of it
    unsigned value;         // what C leaves there
};

const std::vector<StoreCase> kStores = {
    // The called function reads b[k] through FSR.
    {"i = 2; a[i] = get(i);", "_a", 2, 7},
    {"i = 3; a[i] = get(i) + 1;", "_a", 3, 9},
    {"i = 1; *p = get(i);", "_p", 0, 6},
    // Through a function that calls the reader.
    {"i = 4; a[i] = outer(0);", "_a", 4, 15},
    // A function defined after main: its code is not known at the store.
    {"i = 5; a[i] = later(3);", "_a", 5, 8},
    // A called function that writes through FSR itself.
    {"i = 6; a[i] = mark(1);", "_a", 6, 44},
    // A call whose code leaves FSR alone, and a value without a call.
    {"i = 7; a[i] = plain(i);", "_a", 7, 10},
    {"i = 0; a[i] = b[3] + 2;", "_a", 0, 10},
};

// On a chip with four banks: an array in bank 3, whose store sets IRP after
// the called code has cleared it for its own array in bank 0.
const std::vector<StoreCase> kHighBankStores = {
    {"i = 2; c[i] = get(i);", "_c", 2, 7},
};

bool has_four_banks(const std::string& chip) { return chip == "PIC16F877"; }

std::vector<StoreCase> stores_for(const std::string& chip) {
    std::vector<StoreCase> out = kStores;
    if (has_four_banks(chip)) out.insert(out.end(), kHighBankStores.begin(), kHighBankStores.end());
    return out;
}

std::string program(const std::string& chip) {
    std::string text = has_four_banks(chip) ? "char c[4] @ 0x190;\n" : "";
    text +=
        "char a[8];\n"
        "char b[4];\n"
        "char m[4];\n"
        "char *p @ 0x4A;\n"
        "char i;\n"
        "char get(char k) { return b[k]; }\n"
        "char outer(char k) { return get(k) + 10; }\n"
        "char later(char k);\n"
        "char mark(char k) { m[k] = 44; return m[k]; }\n"
        "char plain(char k) { return k + 3; }\n"
        "void main(void)\n{\n"
        "    b[0] = 5; b[1] = 6; b[2] = 7; b[3] = 8;\n";
    for (const StoreCase& c : stores_for(chip)) text += std::string("    ") + c.statement + "\n";
    text += "asm: {\nend_of_test\n}\n asm goto end_of_test\n}\n";
    text += "char later(char k) { return b[k]; }\n";
    return text;
}

class StoreThroughFsrRun : public ::testing::TestWithParam<const char*> {};

TEST_P(StoreThroughFsrRun, AStoredCallResultReachesTheElementAddressedAfterTheCall) {
    ZEK_REQUIRE_GPUTILS();
    zek_test::RunResult r = zek_test::compile_and_run(GetParam(), program(GetParam()), {}, {"_a", "_p"});
    ASSERT_TRUE(r.ok()) << r.error << "\n" << r.compiler_messages;
    for (const StoreCase& c : stores_for(GetParam())) {
        const auto symbol = r.assembly.symbols.find(c.name);
        ASSERT_NE(symbol, r.assembly.symbols.end()) << c.name;
        const std::size_t address = symbol->second + c.offset;
        ASSERT_LT(address, r.sim.ram.size());
        EXPECT_EQ(r.sim.ram[address], static_cast<int>(c.value)) << c.statement;
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, StoreThroughFsrRun, ::testing::ValuesIn(kChips));

}  // namespace
