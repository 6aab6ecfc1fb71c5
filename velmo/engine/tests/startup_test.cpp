// The programmer's start: registry sets and their fallbacks, and the command line.
#include "velmo/engine/config_word.h"
#include "velmo/engine/startup.h"

#include "platform/file.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using platform::RegistryRoot;

// The fixture points both registry roots at text files in a fresh folder, so a test starts with no
// stored set and does not depend on what the machine it runs on has stored. A test that needs a
// set writes it first, through write_set or through a RegistryKey of its own.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = platform::make_temporary_folder("velmo_startup");
        ASSERT_FALSE(folder.empty());
        // The last argument, 1, replaces a value the variable already had, so one from the
        // surrounding environment cannot redirect the tests.
        setenv("ZEK_REGISTRY_USER", (folder + "/user.txt").c_str(), 1);
        setenv("ZEK_REGISTRY_MACHINE", (folder + "/machine.txt").c_str(), 1);
    }
    void TearDown() override {
        // The variables go before the folder does, so no later test is pointed at files that have
        // been removed.
        unsetenv("ZEK_REGISTRY_USER");
        unsetenv("ZEK_REGISTRY_MACHINE");
        platform::remove_folder_tree(folder);
    }
    // A complete set written the way the configuration dialog writes it.
    void write_set(int set, std::uint16_t port, const std::string& device) {
        // Fields not assigned here keep the defaults of Settings: a set written by this helper has
        // maxPICmemory 1024, for example, which a later test looks for in the file. If the write
        // fails, the assertion ends only this helper; the calling test goes on with the failure
        // recorded.
        velmo::Settings s;
        s.configSet = set;
        s.portVal = port;
        s.PICtype = device;
        ASSERT_TRUE(velmo::write_ini_values(s));
    }
    std::string folder;
};

// Works through the sources from the weakest to the strongest: with no key at all the defaults
// apply, then a machine key is added, then a user key. Each read goes into the same Settings, so a
// value left over from the step before would show.
TEST_F(StartupTest, SettingsComeFromUserKeyElseMachineKeyElseDefaults) {
    velmo::Settings s;
    // Neither value is a default, so the checks below pass only if the read really puts the
    // defaults in, rather than leaving the fields alone when no key is found.
    s.portVal = 1;
    s.PICtype = "x";
    EXPECT_EQ(velmo::ReadINIValues(s), "");
    EXPECT_EQ(s.portVal, 888);
    EXPECT_EQ(s.PICtype, "[default]");
    EXPECT_EQ(s.maxPICmemory, 1024);

    // The machine key has its own path, with Default before Configuration; the user key written
    // further down has no such part.
    platform::RegistryKey machine;
    ASSERT_TRUE(machine.create(RegistryRoot::LocalMachine, "Software\\Halvorco\\VELMO\\Default\\Configuration"));
    // These numbers only have to be present; 0 is within range for each of them. The texts PICtype
    // and portString are left out on purpose, which gives the empty PICtype checked below.
    for (const char* name :
         {"watchdog", "powerup", "codeProtect", "cfg", "spinVal", "configWord", "checkForCable", "Version1",
          "useSpinVal", "IgnoreHEXFuse", "Verify", "BrownOut", "LVP", "acceptStopProgramming"})
        ASSERT_TRUE(machine.set_dword(name, 0));
    // Kept out of the loop above because 0 is no valid memory size: its range starts at 1, and a 0
    // here would make the read fail.
    ASSERT_TRUE(machine.set_dword("maxPICmemory", 512));
    ASSERT_TRUE(machine.set_dword("portVal", 0x278));
    EXPECT_EQ(velmo::ReadINIValues(s), "");
    EXPECT_EQ(s.portVal, 0x278);
    EXPECT_EQ(s.PICtype, "");  // a missing text reads empty

    // The machine key is still there with port 0x278, so reading 0x3BC shows that the user key
    // wins and not merely that it is found.
    write_set(0, 0x3BC, "[16F84]");
    EXPECT_EQ(velmo::ReadINIValues(s), "");
    EXPECT_EQ(s.portVal, 0x3BC);
    EXPECT_EQ(s.PICtype, "[16F84]");
}

// Two cases that must not be confused: a value present with the wrong type is an error, while a
// number that is absent quietly takes its default.
TEST_F(StartupTest, ValueOfTheWrongTypeStopsTheStartAndAMissingOneIsItsDefault) {
    write_set(0, 888, "[16F84]");
    platform::RegistryKey key;
    ASSERT_TRUE(key.open(RegistryRoot::CurrentUser, "Software\\Halvorco\\VELMO\\Configuration"));
    // The text "3" would be a valid cfg if it were read as a number. It is refused all the same,
    // because the stored type decides and no conversion is tried.
    ASSERT_TRUE(key.set_string("cfg", "3"));
    velmo::Settings s;
    EXPECT_EQ(velmo::ReadINIValues(s), "Invalid data type for 'cfg' in the settings file " + folder +
                                           "/user.txt, key [Software\\Halvorco\\VELMO\\Configuration]: nothing "
                                           "has been sent");

    platform::RegistryKey other;
    // Set 0 is stored under plain Configuration, while another set has its number appended, here
    // Configuration4. The key gets a single value, so every other field has to come from
    // elsewhere.
    ASSERT_TRUE(other.create(RegistryRoot::CurrentUser, "Software\\Halvorco\\VELMO\\Configuration4"));
    ASSERT_TRUE(other.set_dword("watchdog", 1));
    s.configSet = 4;
    s.powerup = true;
    // A freshly built Settings is the yardstick, so these checks follow the defaults if they
    // change. They also show that a missing number does not keep what the caller had in the field.
    const velmo::Settings defaults;
    EXPECT_EQ(velmo::ReadINIValues(s), "");
    EXPECT_TRUE(s.watchdog);
    EXPECT_EQ(s.powerup, defaults.powerup);
    EXPECT_EQ(s.portVal, defaults.portVal);
    EXPECT_EQ(s.maxPICmemory, defaults.maxPICmemory);
    // The set number is the caller's choice and is not reset with the other fields.
    EXPECT_EQ(s.configSet, 4);
}

// A number beyond what its field holds is refused as a value of the wrong
// type is: "50 out of 2147483647 words used" was the summary of a memory
// size no chip has. Values at the limits are taken; a flag is any number.
TEST_F(StartupTest, ANumberBeyondItsFieldStopsTheStart) {
    // Both limits belong to the range. For portVal the highest is 0xFFFE, so 0xFFFF is already
    // refused; for maxPICmemory the lowest is 1, the only lower limit here that is not 0.
    const struct {
        const char* name;
        std::uint32_t lowest, highest;
    } fields[] = {{"cfg", 0, 3},
                  {"portVal", 0, 0xFFFE},
                  {"configWord", 0, 0x3FFF},
                  {"maxPICmemory", 1, 8192},
                  {"spinVal", 0, 1000000}};
    for (const auto& field : fields) {
        SCOPED_TRACE(field.name);
        // Writing the whole set again clears the bad value the previous field was left with.
        // Without it, the read could stop at that older value and the error would name the wrong
        // field.
        write_set(0, 888, "[16F84]");
        platform::RegistryKey key;
        ASSERT_TRUE(key.open(RegistryRoot::CurrentUser, "Software\\Halvorco\\VELMO\\Configuration"));
        for (const std::uint32_t within : {field.lowest, field.highest}) {
            ASSERT_TRUE(key.set_dword(field.name, within));
            velmo::Settings s;
            EXPECT_EQ(velmo::ReadINIValues(s), "");
        }
        // Tried are the first number past the limit and two large ones: 0x7FFFFFFF is the greatest
        // signed 32-bit number, and 0xFFFFFFFF would become -1 if it were taken as signed. For cfg
        // this gives 4, 2147483647 and 4294967295.
        std::vector<std::uint32_t> beyond = {field.highest + 1, 0x7FFFFFFFu, 0xFFFFFFFFu};
        // Only maxPICmemory gets this extra value, 0. With a lowest of 0 the unsigned subtraction
        // would wrap round to 0xFFFFFFFF, which is in the list already.
        if (field.lowest > 0) beyond.push_back(field.lowest - 1);
        for (const std::uint32_t value : beyond) {
            ASSERT_TRUE(key.set_dword(field.name, value));
            velmo::Settings s;
            const std::string error = velmo::ReadINIValues(s);
            // rfind with position 0 returns 0 only when the text starts with the given prefix. For
            // cfg and 4 that is "Value out of range for 'cfg' (4; 0 to 3 (0x"; the rest of the
            // message is not compared.
            EXPECT_EQ(error.rfind(std::string("Value out of range for '") + field.name + "' (" + std::to_string(value) +
                                      "; " + std::to_string(field.lowest) + " to " + std::to_string(field.highest) +
                                      " (0x",
                                  0),
                      0u)
                << error;
        }
    }
    write_set(0, 888, "[16F84]");
    platform::RegistryKey key;
    ASSERT_TRUE(key.open(RegistryRoot::CurrentUser, "Software\\Halvorco\\VELMO\\Configuration"));
    // A flag has no range: any number other than 0 reads as true, even one with all 32 bits set.
    ASSERT_TRUE(key.set_dword("Verify", 0xFFFFFFFFu));
    velmo::Settings s;
    EXPECT_EQ(velmo::ReadINIValues(s), "");
    EXPECT_TRUE(s.Verify);
}

// A number in the settings file is 1 to 8 hexadecimal digits: one of more
// digits is no longer cut to its low 32 bits, nor a minus sign read as a
// number near 2^32. Such a text is kept as it stands when the file is saved.
TEST_F(StartupTest, ASettingsNumberThatIsNoDwordStopsTheStart) {
    write_set(0, 888, "[16F84]");
    std::string whole;
    ASSERT_TRUE(platform::read_whole_file(folder + "/user.txt", whole));
    // 0x400 is 1024, the default size that write_set leaves in the set. The next check makes sure
    // the line is there, since replace below would throw if find came back with npos.
    const std::string line = "\"maxPICmemory\"=dword:00000400";
    ASSERT_NE(whole.find(line), std::string::npos);
    // Nine digits, a minus sign, no digits, the letter O in place of zeros, and a leading space.
    // Cut to its low 32 bits, 100000400 would be 0x400, a size that is within range, so only a
    // check of the text itself can catch it.
    for (const char* text : {"100000400", "-1", "", "4OO", " 400"}) {
        SCOPED_TRACE(text);
        // Each round edits a copy of the unspoiled file, so the search for the original line
        // succeeds every time and only one bad text is present.
        std::string changed = whole;
        changed.replace(changed.find(line), line.size(), std::string("\"maxPICmemory\"=dword:") + text);
        ASSERT_TRUE(platform::write_whole_file(folder + "/user.txt", changed));
        velmo::Settings s;
        EXPECT_EQ(velmo::ReadINIValues(s).rfind(std::string("Invalid number for 'maxPICmemory' (dword:") + text +
                                                    "; a number is 1 to 8 hexadecimal digits) in the settings file",
                                                0),
                  0u);
        platform::RegistryKey key;
        // The bad number stops the reading of the settings but not the opening of the key. Setting
        // another value makes the file be written again, and that must not alter or drop the line
        // nobody touched.
        ASSERT_TRUE(key.open(RegistryRoot::CurrentUser, "Software\\Halvorco\\VELMO\\Configuration"));
        ASSERT_TRUE(key.set_dword("Verify", 1));
        std::string saved;
        ASSERT_TRUE(platform::read_whole_file(folder + "/user.txt", saved));
        // The line break in the searched text marks where the value ends: for the empty text it
        // shows that no digits were filled in.
        EXPECT_NE(saved.find(std::string("\"maxPICmemory\"=dword:") + text + "\n"), std::string::npos) << saved;
    }
}

// How the numbers of the command line are read: whole, decimal (a fraction
// cut off) or 0x hexadecimal, nothing else.
TEST(WrittenNumbers, AreReadWholeOrNotAtAll) {
    // A huge number is still a number, only one that does not fit, and its value column is not
    // compared. The three huge cases are 2^64 + 1, which would wrap to 1, 2^64, which would wrap
    // to 0, and 2^63, one more than a signed 64-bit value holds. 0x12345 shows that the reader
    // itself sets no 16-bit limit; ranges are tested through within.
    const struct {
        const char* text;
        bool is_number;
        bool huge;
        std::int64_t value;
    } cases[] = {
        {"0x3FF1", true, false, 0x3FF1},
        {"0X3ff1", true, false, 0x3FF1},
        {"16371", true, false, 16371},
        {"632.9", true, false, 632},
        {"-3", true, false, -3},
        {"0", true, false, 0},
        {"0x", false, false, 0},
        {"-", false, false, 0},
        {"", false, false, 0},
        {"zz", false, false, 0},
        {"1e3", false, false, 0},
        {" 5", false, false, 0},
        {"5 ", false, false, 0},
        {"+5", false, false, 0},
        {".5", false, false, 0},
        {"0x1.8", false, false, 0},
        {"12a", false, false, 0},
        {"0x12345", true, false, 0x12345},
        {"18446744073709551617", true, true, 0},
        {"0x10000000000000000", true, true, 0},
        {"9223372036854775808", true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const velmo::WrittenNumber n = velmo::read_written_number(c.text);
        EXPECT_EQ(n.is_number, c.is_number);
        EXPECT_EQ(n.huge, c.huge);
        if (c.is_number && !c.huge) {
            EXPECT_EQ(n.value, c.value);
        }
        // A range test must fail for a huge number and for a text that is no number, whatever the
        // value field holds, so that a caller can rely on within alone.
        EXPECT_FALSE(n.within({0, 0x7FFFFFFF}) && (c.huge || !c.is_number));
    }
}

// Pins the order in which a set's values are stored, as the key lists them. The set number is not
// among them: it shows only in the key's name, Configuration2.
TEST_F(StartupTest, RegistryWriteOrder) {
    write_set(2, 888, "[16F84]");
    platform::RegistryKey key;
    ASSERT_TRUE(key.open(RegistryRoot::CurrentUser, "Software\\Halvorco\\VELMO\\Configuration2"));
    std::string order;
    // Each name is followed by a space, the last one too, which is why the expected text ends in
    // one.
    for (const auto& [name, value] : key.values()) order += name + " ";
    EXPECT_EQ(order,
              "watchdog powerup codeProtect cfg portVal portString spinVal configWord checkForCable Version1 "
              "useSpinVal IgnoreHEXFuse Verify BrownOut LVP PICtype maxPICmemory acceptStopProgramming ");
}

// Runs whole command lines, each on a fresh Settings. Only set 1 is stored, so -cs 1 brings in
// port 0x278, while -cs 0 finds no key and gives the defaults.
TEST_F(StartupTest, CommandLines) {
    write_set(1, 0x278, "[16C84]");
    // The expected outcome of one line: the file name, whether the configuration dialog is asked
    // for, whether there is an error, and a check of the settings. The checks capture nothing, so
    // they fit a plain function pointer.
    struct Case {
        std::vector<std::string> words;
        std::string file;
        bool config;
        bool error;
        void (*check)(const velmo::Settings&);
    };
    // Words take effect from left to right: -lpt 888 before -cs 1 is overwritten by the set's
    // port, after it 888 stays. Reading ends at the first error, so -bogus prog.hex gives no file,
    // while prog.hex -p has already taken one. A switched-off option takes no value, which makes
    // the 5 after -!spin the file name; words that are no options are joined with spaces into one
    // name.
    const Case cases[] = {
        {{"-d", "-!d"}, "", false, false, [](const velmo::Settings& s) { EXPECT_FALSE(s.debugMode); }},
        {{"-v1"},
         "",
         false,
         false,
         [](const velmo::Settings& s) {
             // Version1 and checkForCable move in opposite directions: -v1 sets the first and
             // clears the second, and -!v1 does the reverse.
             EXPECT_TRUE(s.Version1);
             EXPECT_FALSE(s.checkForCable);
         }},
        {{"-!v1"},
         "",
         false,
         false,
         [](const velmo::Settings& s) {
             EXPECT_FALSE(s.Version1);
             EXPECT_TRUE(s.checkForCable);
         }},
        {{"-!spin", "5"}, "5", false, false, [](const velmo::Settings& s) { EXPECT_FALSE(s.useSpinVal); }},
        {{"-spin", "-3"}, "", false, true, [](const velmo::Settings&) {}},
        {{"-spin", "1000000"}, "", false, false, [](const velmo::Settings& s) { EXPECT_EQ(s.spinVal, 1000000); }},
        {{"-lpt", "888", "-cs", "1"}, "", false, false, [](const velmo::Settings& s) { EXPECT_EQ(s.portVal, 0x278); }},
        {{"-cs", "1", "-lpt", "888"}, "", false, false, [](const velmo::Settings& s) { EXPECT_EQ(s.portVal, 888); }},
        {{"-cs", "0"}, "", false, false, [](const velmo::Settings& s) { EXPECT_EQ(s.PICtype, "[default]"); }},
        {{"-cs", "x"}, "", false, true, [](const velmo::Settings&) {}},
        {{"-lpt", "632.9", "-cfg", "16383"},
         "",
         false,
         false,
         [](const velmo::Settings& s) {
             // The fraction of 632.9 is cut off, not rounded. 16383 is 0x3FFF, the highest
             // configuration word that is accepted.
             EXPECT_EQ(s.portVal, 632);
             EXPECT_EQ(s.configWord, 16383);
         }},
        {{"FILE.HEX", "-d"}, "FILE.HEX", false, false, [](const velmo::Settings& s) { EXPECT_TRUE(s.debugMode); }},
        {{"my", "flow", "chart.hex", "-config"}, "my flow chart.hex", true, false, [](const velmo::Settings&) {}},
        {{"-!config"}, "", true, false, [](const velmo::Settings&) {}},
        {{"-lpt", "abc"}, "", false, true, [](const velmo::Settings&) {}},
        {{"-lpt", "0xFFFE"}, "", false, false, [](const velmo::Settings& s) { EXPECT_EQ(s.portVal, 0xFFFE); }},
        {{"-lpt", "0xFFFF"}, "", false, true, [](const velmo::Settings&) {}},
        {{"-cfg"}, "", false, true, [](const velmo::Settings&) {}},
        {{"-spin", "fast"}, "", false, true, [](const velmo::Settings&) {}},
        // An option velmo does not know is refused, never passed over.
        {{"-bogus", "prog.hex"}, "", false, true, [](const velmo::Settings&) {}},
        {{"prog.hex", "-p"}, "prog.hex", false, true, [](const velmo::Settings&) {}},
        {{"-dev"}, "", false, true, [](const velmo::Settings&) {}},
        {{"-dev", "16F877", "prog.hex"}, "prog.hex", false, false, [](const velmo::Settings&) {}},
        {{"-dev", "[16F877]", "prog.hex"}, "prog.hex", false, false, [](const velmo::Settings&) {}},
        // -dev takes a device's name: a file's name or an option is none.
        {{"-dev", "prog.hex"}, "", false, true, [](const velmo::Settings&) {}},
        {{"-dev", "-d", "prog.hex"}, "", false, true, [](const velmo::Settings&) {}},
        // An option that takes a value cannot be turned off.
        {{"-!cfg", "1"}, "", false, true, [](const velmo::Settings& s) { EXPECT_EQ(s.configWord, 16371); }},
        {{"-!lpt", "888"}, "", false, true, [](const velmo::Settings&) {}},
        {{"-!cs", "1"}, "", false, true, [](const velmo::Settings&) {}},
        {{"-!dev", "16F84"}, "", false, true, [](const velmo::Settings&) {}},
        // -lpt names a port: 0 is none.
        {{"-lpt", "0"}, "", false, true, [](const velmo::Settings&) {}},
        {{"-lpt", "-0"}, "", false, true, [](const velmo::Settings&) {}},
        {{"-lpt", "1"}, "", false, false, [](const velmo::Settings& s) { EXPECT_EQ(s.portVal, 1); }},
        // A -cfg word is known as given, so that a HEX file's word that
        // replaces it can be told.
        {{"-cfg", "0x3FF1"}, "", false, false, [](const velmo::Settings& s) { EXPECT_TRUE(s.configWordGiven); }},
        {{"-d"}, "", false, false, [](const velmo::Settings& s) { EXPECT_FALSE(s.configWordGiven); }},
    };
    for (const auto& c : cases) {
        std::string line;
        // The joined line only labels a failure; the reader is given the separate words.
        for (const auto& w : c.words) line += w + " ";
        SCOPED_TRACE(line);
        velmo::Settings s;
        const auto result = velmo::read_command_line(c.words, s);
        EXPECT_EQ(result.file, c.file);
        EXPECT_EQ(result.config, c.config);
        EXPECT_EQ(!result.error.empty(), c.error) << result.error;
        // The check runs for refused lines too. That is how -!cfg 1 is shown to leave configWord
        // at 16371 instead of taking the 1.
        c.check(s);
    }
}

// The chip a program was compiled for (-dev): taken, with its memory size and
// end command from the device list, while no device is chosen ("[default]");
// kept when it is the chosen one; otherwise refused with both names and where
// the device is chosen. A device the list lacks is refused too.
TEST_F(StartupTest, TheProgramsDeviceIsTakenOrRefusedByTheChosenOne) {
    // A small device list in the form the real one has. The [16F877] section differs from [16F84]
    // in both values that matter here: MEMSIZE 8192 instead of 1024, and STOPREQD=1.
    const std::vector<std::string> list = {"[info]",
                                           ";",
                                           "",
                                           "[default]",
                                           "-",
                                           "cfg0=FOSC0",
                                           "cfg1=FOSC1",
                                           "cfg2=WDTE",
                                           "cfg3=PWRTE",
                                           "cfg4=CP",
                                           "cfg5=CP",
                                           "cfg6=CP",
                                           "cfg7=CP",
                                           "cfg8=CP",
                                           "cfg9=CP",
                                           "cfg10=CP",
                                           "cfg11=CP",
                                           "cfg12=CP",
                                           "cfg13=CP",
                                           "NOT_PWRTE=0",
                                           "MEMSIZE=1024",
                                           "STOPREQD=0",
                                           "",
                                           "[16F84]",
                                           "-",
                                           "MEMSIZE=1024",
                                           "",
                                           "[16F877]",
                                           "-",
                                           "cfg6=BODEN",
                                           "cfg7=LVP",
                                           "MEMSIZE=8192",
                                           "STOPREQD=1"};
    // Checked first, so that a mistake in the sample list shows up here and not as puzzling
    // refusals below.
    ASSERT_EQ(velmo::check_device_list(list), "");
    struct Case {
        const char* chosen;
        const char* program;
        bool refused;
        const char* device_after;
        int memory_after;
    };
    // The program's chip may be written with PIC in front, in small letters or in brackets. The
    // memory size starts at 2000, which no section has, so 2000 afterwards means it was not
    // touched. That holds for refusals and also when the chip is already the chosen one, although
    // the list gives it 8192. A chosen device the list lacks, such as XYZ, is refused even if the
    // program's chip is listed.
    const Case cases[] = {
        {"[default]", "PIC16F877", false, "[16F877]", 8192},
        {"[DEFAULT]", "16f877", false, "[16F877]", 8192},
        {"", "[16F877]", false, "[16F877]", 8192},
        {"[16F877]", "PIC16F877", false, "[16F877]", 2000},
        {"[16F84]", "PIC16F877", true, "[16F84]", 2000},
        {"[default]", "PIC16C54", true, "[default]", 2000},
        // The list's own sections are no chips, for the program or in the settings.
        {"[default]", "info", true, "[default]", 2000},
        {"[default]", "[info]", true, "[default]", 2000},
        {"[default]", "default", true, "[default]", 2000},
        {"[default]", "[default]", true, "[default]", 2000},
        {"XYZ", "PIC16F84", true, "XYZ", 2000},
        {"info", "PIC16F84", true, "info", 2000},
        {"default", "PIC16F84", true, "default", 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + " / " + c.program);
        velmo::Settings s;
        s.PICtype = c.chosen;
        s.maxPICmemory = 2000;
        const std::string refusal = velmo::take_program_device(s, c.program, list);
        EXPECT_EQ(!refusal.empty(), c.refused) << refusal;
        EXPECT_EQ(s.PICtype, c.device_after);
        EXPECT_EQ(s.maxPICmemory, c.memory_after);
        // Where the device was newly taken, STOPREQD=1 must have come along with it. The case with
        // [16F877] already chosen is left out, since the settings are kept as they are there.
        if (!c.refused && std::string(c.chosen) != "[16F877]") {
            EXPECT_TRUE(s.acceptStopProgramming);
        }
    }
    velmo::Settings s;
    s.PICtype = "[16F84]";
    // The whole message is compared once. Both devices appear in their bracketed form, though the
    // program named its chip as PIC16F877.
    EXPECT_EQ(velmo::take_program_device(s, "PIC16F877", list),
              "The program is for the [16F877], but velmo is set to the [16F84]: nothing has been sent. Choose the "
              "device in velmo's File > Configuration (\"Select PIC device\"), or choose [default] there to program "
              "each program's own chip.");
}

}  // namespace
