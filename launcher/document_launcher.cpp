/*
 * Turns a document into a command line for the product it belongs to and hands that to a starter
 * function. document_launcher_main derives a registry key from the program's own file name, reads
 * the product's paths there, takes a name from the document's header and builds the command from
 * both. The name is tested for leaving the folder before the command is built, and the finished
 * command is tested for option-like words, since the words exist only after the split. A failed
 * test shows a message and returns -1 without calling the starter.
 */
#include "launcher/document_launcher.h"

#include "platform/file.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace launcher {

namespace {

// These bytes are skipped whatever they hold; the name starts right after them.
constexpr std::size_t HEADER_OFFSET = 4;
// The '>' must lie within this many bytes after the offset, so a later one is not found.
constexpr std::size_t HEADER_BYTES = 500;

// A name that would reach outside the product's document folder.
bool leaves_the_folder(const std::string& name) {
    // Any ".." is refused, even inside a longer name such as "a..b".
    return name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
           name.find("..") != std::string::npos;
}

// A word of the product's command line that it could read as an option of
// its own: the header of a document chooses these words, so none may.
bool reads_as_option(const std::vector<std::string>& command) {
    // document_command puts "-c" at index 1 of a four-word command. That one is let through, and
    // the word and the path after it are still tested.
    const bool c_form = command.size() == 4 && command[1] == "-c";
    for (std::size_t i = c_form ? 2 : 1; i < command.size(); ++i)
        if (!command[i].empty() && command[i][0] == '-') return true;
    return false;
}

}  // namespace

// "/opt/_Tessarin" gives "Tessarin". Without a '_' the folders stay in the word, which is then cut
// at its first '.'.
std::string document_key_word(const std::string& program_path) {
    std::string word = program_path;
    const std::size_t underscore = word.rfind('_');
    if (underscore != std::string::npos) word.erase(0, underscore + 1);
    const std::size_t dot = word.find('.');
    if (dot != std::string::npos) word.erase(dot);
    return word;
}

// The arguments "my" and "file.qby" give "my file.qby". Arguments that are absent or all blank
// give an empty string, which the caller takes as no document.
std::string document_parameter(const std::vector<std::string>& args) {
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    const std::size_t first = joined.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return joined.substr(first, joined.find_last_not_of(' ') - first + 1);
}

bool document_name_from_header(const std::string& file_bytes, std::string& name) {
    name.clear();
    if (file_bytes.size() <= HEADER_OFFSET) return false;
    const std::string header = file_bytes.substr(HEADER_OFFSET, HEADER_BYTES);
    const std::size_t close = header.find('>');
    if (close == std::string::npos) return false;
    // For "flash\r\n>" the '>' is at 7, so five characters remain. With fewer than two characters
    // before it the name stays empty and the result is still true.
    if (close >= 2) name = header.substr(0, close - 2);
    return true;
}

std::vector<std::string> document_command(const ProductPaths& paths, const std::string& name) {
    if (name.compare(0, 2, "-c") == 0) {
        // The name "-c Lesson lesson1" is cut after three characters to "Lesson lesson1", which
        // splits at the blank into the word "Lesson" and the file "lesson1". Without a blank the
        // word is empty and the whole rest is the file.
        const std::string rest_all = name.size() > 3 ? name.substr(3) : std::string();
        const std::size_t blank = rest_all.find(' ');
        const std::string word = blank == std::string::npos ? std::string() : rest_all.substr(0, blank);
        const std::string rest = blank == std::string::npos ? rest_all : rest_all.substr(blank + 1);
        return {paths.exe_path, "-c", word, paths.files_path + rest + paths.extension};
    }
    return {paths.exe_path, paths.files_path + name + paths.extension};
}

std::string document_launcher_usage(const std::string& program_path) {
    const std::size_t slash = program_path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? program_path : program_path.substr(slash + 1);
    return "Usage: " + name + " DOCUMENT\nOpens the document with the program that the values ExePath, FilesPath and " +
           "Extension of the key HKEY_LOCAL_MACHINE\\SOFTWARE\\halvorco\\" + document_key_word(program_path) + " name.";
}

int document_launcher_main(const std::string& program_path, const std::vector<std::string>& args,
                           const Starter& start) {
    const std::string key = "SOFTWARE\\halvorco\\" + document_key_word(program_path);
    // Without a document there is nothing to open, whatever the registry
    // holds: the one message says how the program is used.
    if (document_parameter(args).empty()) {
        platform::message_box("This application must be launched with a parameter\n\n" +
                              document_launcher_usage(program_path));
        return -1;
    }
    ProductPaths paths;
    if (!platform::registry_key_exists(platform::RegistryRoot::LocalMachine, key)) {
        platform::message_box("Failed to open key");
    } else {
        auto value = [&key](const char* name) {
            return platform::registry_get_string(platform::RegistryRoot::LocalMachine, key, name).value_or("");
        };
        // The order must match the fields of ProductPaths: folder, program, extension. A missing
        // value arrives as an empty string.
        paths = {value("FilesPath"), value("ExePath"), value("Extension")};
    }
    const std::string parameter = document_parameter(args);
    if (parameter.empty()) {
        platform::message_box("This application must be launched with a parameter");
        return -1;
    }
    std::string bytes;
    std::string name;
    const bool readable = platform::read_regular_file(parameter, bytes, HEADER_OFFSET + HEADER_BYTES + (1 << 20)) ==
                          platform::ReadResult::Ok;
    if (!readable || !document_name_from_header(bytes, name)) {
        platform::message_box("File is of the wrong format:\n\n" + parameter);
        name.clear();
    } else if (leaves_the_folder(name)) {
        platform::message_box("File is of the wrong format:\n\n" + parameter);
        return -1;
    }
    const std::vector<std::string> command = document_command(paths, name);
    // A name such as "-c -x a" passes the folder test but yields the word "-x", which only this
    // test catches.
    if (reads_as_option(command)) {
        platform::message_box("File is of the wrong format:\n\n" + parameter);
        return -1;
    }
    std::string problem;
    if (!start(command, problem)) {
        platform::message_box("Cannot find the EXE file");
        return -1;
    }
    return 0;
}

}  // namespace launcher
