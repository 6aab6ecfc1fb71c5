// Private profile (INI) files.
//
// The file is read whole and walked once, line by line, for every call. The
// text read is kept for the next reads while the file stays as it was (the same
// file, size and times, last changed well before it was read), so a program
// that reads dozens of settings opens the file once; a change written by one
// part of the system (or another process) gives the file other times and is
// seen by the next read.
//
// Reading rules:
//   - Lines end with LF or CR LF; the last line needs no line end. A UTF-8 byte
//     order mark at the start of the file is skipped.
//   - Blanks (space, tab, and stray CR, VT, FF) around section names, keys and
//     values are ignored.
//   - "[name]" starts a section; whatever follows the first ']' is ignored. A
//     line that starts with '[' but has no ']' is an ordinary line.
//   - Lines starting with ';' are comments. Inside a section a line "key=value"
//     is split at its first '='; lines without '=' are ignored.
//   - Section and key names are compared without regard to ASCII case. Only the
//     first section of a name counts, and in it the first line of a key.
//   - A value enclosed in a matching pair of double or single quotes loses them.
//
// Writing rules: the file is rewritten through a temporary (write_whole_file),
// so a failed write leaves the old file as it was, under an advisory lock on
// the file that other processes changing it take too. Only the line that holds the
// key changes (or one line is added, or the removed lines go); every other byte
// is kept. New lines use the file's own line end (CR LF when its first line ends
// so, otherwise LF); a new file uses LF.
#include "platform/profile.h"

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

namespace {

// Reads and rewrites of profile files by this process one at a time, so two
// threads setting keys of one file do not lose each other's change.
std::mutex g_write_mutex;

// The times a file gets when it is changed follow a clock that moves in steps
// of a few milliseconds: a file changed less than this before it was read
// could change again without getting new times, so its text is not kept.
constexpr std::int64_t kSettledNs = 200'000'000;
// The files whose text is kept at most (a program reads a handful).
constexpr std::size_t kKeptFiles = 16;

struct KeptText {
    FileIdentity identity;
    std::string text;
};

std::mutex g_kept_mutex;
std::map<std::string, KeptText> g_kept;

void forget_text(const std::string& path) {
    std::lock_guard lock(g_kept_mutex);
    g_kept.erase(path);
}

// The file's text for a read: the kept text while the file is as it was when
// that was read, else the file read anew.
bool read_profile_text(const std::string& path, std::string& data) {
    const FileIdentity before = file_identity(path);
    {
        std::lock_guard lock(g_kept_mutex);
        const auto at = g_kept.find(path);
        if (at != g_kept.end() && before.exists && at->second.identity == before) {
            data = at->second.text;
            return true;
        }
    }
    const std::int64_t started =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    if (!read_whole_file(path, data)) {
        forget_text(path);
        return false;
    }
    // Kept only when nothing changed the file while it was read and it had
    // settled before: any later change shows in its times.
    const bool settled = before.exists && before.modified_ns < started - kSettledNs &&
                         before.changed_ns < started - kSettledNs && file_identity(path) == before;
    std::lock_guard lock(g_kept_mutex);
    if (!settled) {
        g_kept.erase(path);
        return true;
    }
    if (g_kept.size() >= kKeptFiles) g_kept.clear();
    g_kept[path] = {before, data};
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// One line of the file: [begin, content_end) is its text without the line end,
// [content_end, end) its line end (empty on a last line without one).
struct Line {
    std::size_t begin = 0;
    std::size_t content_end = 0;
    std::size_t end = 0;
};

enum class Kind { Blank, Comment, Section, Key, Other };

struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // key's value, trimmed, quotes still on
};

Parsed parse_line(std::string_view text) {
    Parsed p;
    std::string_view t = trim(text);
    if (t.empty()) {
        p.kind = Kind::Blank;
    } else if (t.front() == ';') {
        p.kind = Kind::Comment;
    } else if (t.front() == '[' && t.find(']') != std::string_view::npos) {
        p.kind = Kind::Section;
        p.name = trim(t.substr(1, t.find(']') - 1));
    } else if (auto eq = t.find('='); eq != std::string_view::npos) {
        p.kind = Kind::Key;
        p.name = trim(t.substr(0, eq));
        p.value = trim(t.substr(eq + 1));
    }
    return p;
}

// Walks the lines of a file's contents.
class LineReader {
public:
    explicit LineReader(std::string_view data) : m_data(data) {
        if (m_data.substr(0, 3) == "\xEF\xBB\xBF") m_pos = 3;
    }

    bool next(Line& line) {
        if (m_pos >= m_data.size()) return false;
        line.begin = m_pos;
        std::size_t nl = m_data.find('\n', m_pos);
        if (nl == std::string_view::npos) {
            line.content_end = line.end = m_data.size();
        } else {
            line.end = nl + 1;
            line.content_end = (nl > m_pos && m_data[nl - 1] == '\r') ? nl - 1 : nl;
        }
        m_pos = line.end;
        return true;
    }

    std::string_view text(const Line& line) const { return m_data.substr(line.begin, line.content_end - line.begin); }

private:
    std::string_view m_data;
    std::size_t m_pos = 0;
};

std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::string cut(std::string_view s, std::size_t buffer_size) {
    if (buffer_size > 0 && s.size() > buffer_size - 1) s = s.substr(0, buffer_size - 1);
    return std::string(s);
}

// Finds the raw (trimmed, still quoted) value of key in the first section of
// that name. False when the section or the key is missing.
bool find_value(std::string_view data, std::string_view section, std::string_view key, std::string_view& value) {
    LineReader reader(data);
    Line line;
    bool in_section = false;
    while (reader.next(line)) {
        Parsed p = parse_line(reader.text(line));
        if (p.kind == Kind::Section) {
            if (in_section) return false;  // the first section of that name has ended
            in_section = equal_ignoring_case(p.name, section);
        } else if (in_section && p.kind == Kind::Key && equal_ignoring_case(p.name, key)) {
            value = p.value;
            return true;
        }
    }
    return false;
}

std::string line_end_of(std::string_view data) {
    std::size_t nl = data.find('\n');
    return (nl != std::string_view::npos && nl > 0 && data[nl - 1] == '\r') ? "\r\n" : "\n";
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Names that could not be read back from the file as written are refused.
bool writable_section(std::string_view section) {
    return !has_line_break(section) && section.find(']') == std::string_view::npos;
}

bool writable_key(std::string_view key) {
    return !key.empty() && !has_line_break(key) && key.find('=') == std::string_view::npos && key.front() != ';' &&
           key.front() != '[';
}

// Reads the file for a rewrite: a missing file reads as empty, one that exists
// but cannot be read is an error (rewriting it would lose its contents).
bool load_for_update(const std::string& path, std::string& data, bool& exists) {
    data.clear();
    exists = file_exists(path);
    if (read_whole_file(path, data)) {
        exists = true;
        return true;
    }
    return !exists && !folder_exists(path);
}

bool store(const std::string& path, const std::string& data, bool private_to_owner = false) {
    forget_text(path);
    return private_to_owner ? write_private_file(path, data) : write_whole_file(path, data);
}

// Takes the file for one read-modify-write, against other processes too; the
// reason is shown when another program keeps it too long.
bool lock_for_update(const std::string& path, std::optional<UpdateLock>& lock) {
    auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !make_folders(path.substr(0, slash))) return false;
    lock.emplace(path);
    if (lock->held()) return true;
    message_box(lock->problem(), {}, MessageIcon::Stop);
    return false;
}

}  // namespace

std::string get_profile_string(const std::string& section, const std::string& key, const std::string& def,
                               const std::string& file, std::size_t buffer_size) {
    std::string data;
    std::string_view value;
    if (!read_profile_text(config_file_path(file), data) || !find_value(data, trim(section), trim(key), value))
        return cut(def, buffer_size);
    return cut(unquote(value), buffer_size);
}

int get_profile_int(const std::string& section, const std::string& key, int def, const std::string& file) {
    std::string data;
    std::string_view value;
    if (!read_profile_text(config_file_path(file), data) || !find_value(data, trim(section), trim(key), value))
        return def;
    value = unquote(value);
    bool negative = !value.empty() && value.front() == '-';
    if (negative) value.remove_prefix(1);
    // Accumulated modulo 2^32: a number beyond the int range wraps as it would in
    // a 32-bit register ("4294967295" reads as -1, "2147483648" as INT_MIN).
    std::uint32_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') break;
        n = n * 10u + static_cast<std::uint32_t>(c - '0');
    }
    if (negative) n = 0u - n;
    return static_cast<int>(n);
}

namespace {

// The file's text with key in section set to value: only the line that holds
// the key changes, or one line is added (with its section when that is new).
std::string with_key(const std::string& data, std::string_view section, std::string_view key,
                     const std::string& value) {
    const std::string eol = line_end_of(data);
    LineReader reader(data);
    Line line;
    bool in_section = false, section_found = false, key_found = false;
    Line key_line, last_filled;  // last_filled: the section's last non-blank line
    std::string_view file_key;
    while (reader.next(line)) {
        Parsed p = parse_line(reader.text(line));
        if (p.kind == Kind::Section) {
            if (in_section) break;
            in_section = section_found = equal_ignoring_case(p.name, section);
            last_filled = line;
        } else if (in_section) {
            if (p.kind == Kind::Key && equal_ignoring_case(p.name, key)) {
                key_found = true;
                key_line = line;
                file_key = p.name;
                break;
            }
            if (p.kind != Kind::Blank) last_filled = line;
        }
    }

    std::string out;
    out.reserve(data.size() + section.size() + key.size() + value.size() + 8);
    if (key_found) {
        // The key keeps the spelling the file gives it.
        out.append(data, 0, key_line.begin);
        out.append(file_key).append("=").append(value);
        out.append(data, key_line.content_end, std::string::npos);
    } else if (section_found) {
        out.append(data, 0, last_filled.end);
        if (last_filled.end == last_filled.content_end) out.append(eol);  // last line had no end
        out.append(key).append("=").append(value).append(eol);
        out.append(data, last_filled.end, std::string::npos);
    } else {
        out = data;
        if (!out.empty() && out.back() != '\n') out.append(eol);
        // A blank line between the last section and the new one.
        if (!out.empty()) {
            std::string_view before_end(out.data(), out.size() - 1);
            std::size_t prev = before_end.rfind('\n');
            std::size_t start = prev == std::string_view::npos ? 0 : prev + 1;
            if (!trim(before_end.substr(start)).empty()) out.append(eol);
        }
        out.append("[").append(section).append("]").append(eol);
        out.append(key).append("=").append(value).append(eol);
    }
    return out;
}

}  // namespace

ProfileChanges::ProfileChanges(std::string file) : m_file(std::move(file)) {}

void ProfileChanges::set(const std::string& section, const std::string& key, const std::string& value) {
    const std::string_view s = trim(section);
    const std::string_view k = trim(key);
    if (!writable_section(s) || !writable_key(k) || has_line_break(value)) {
        m_refused = true;
        return;
    }
    m_values.push_back({std::string(s), std::string(k), value});
}

bool ProfileChanges::commit() {
    if (m_refused) return false;
    if (m_values.empty()) return true;
    const std::string path = config_file_path(m_file);
    std::lock_guard lock(g_write_mutex);
    std::optional<UpdateLock> file_lock;
    if (!lock_for_update(path, file_lock)) return false;
    std::string data;
    bool exists = false;
    if (!load_for_update(path, data, exists)) return false;
    std::string out = data;
    for (const Value& v : m_values) out = with_key(out, v.section, v.key, v.value);
    // Values the file holds already leave the file as it is: a program that
    // notes the same settings each time it starts writes nothing.
    if (exists && out == data) return true;
    return store(path, out, m_private);
}

bool write_profile_string(const std::string& section, const std::string& key, const std::string& value,
                          const std::string& file) {
    ProfileChanges change(file);
    change.set(section, key, value);
    return change.commit();
}

namespace {

// Removes lines from a settings file: without(text) gives the file's text
// without the lines that go, or nothing when none does (the file is then left
// as it is). Nothing is removed from a file that is not there: it is not
// made. False when the file could not be changed.
template <class Without>
bool remove_lines(const std::string& file, const Without& without) {
    const std::string path = config_file_path(file);
    std::lock_guard lock(g_write_mutex);
    if (!file_exists(path) && !folder_exists(path)) return true;
    std::optional<UpdateLock> file_lock;
    if (!lock_for_update(path, file_lock)) return false;
    std::string data;
    bool exists = false;
    if (!load_for_update(path, data, exists)) return false;
    if (!exists) return true;
    const std::optional<std::string> out = without(data);
    return !out || store(path, *out);
}

}  // namespace

bool delete_profile_key(const std::string& section_in, const std::string& key_in, const std::string& file) {
    std::string_view section = trim(section_in);
    std::string_view key = trim(key_in);
    return remove_lines(file, [&](const std::string& data) -> std::optional<std::string> {
        // Every line of the key in the first section of that name goes, so the key
        // reads as absent afterwards.
        LineReader reader(data);
        Line line;
        bool in_section = false, removed = false;
        std::string out;
        std::size_t copied = 0;
        while (reader.next(line)) {
            Parsed p = parse_line(reader.text(line));
            if (p.kind == Kind::Section) {
                if (in_section) break;
                in_section = equal_ignoring_case(p.name, section);
            } else if (in_section && p.kind == Kind::Key && equal_ignoring_case(p.name, key)) {
                out.append(data, copied, line.begin - copied);
                copied = line.end;
                removed = true;
            }
        }
        if (!removed) return std::nullopt;
        out.append(data, copied, std::string::npos);
        return out;
    });
}

bool delete_profile_section(const std::string& section_in, const std::string& file) {
    std::string_view section = trim(section_in);
    return remove_lines(file, [&](const std::string& data) -> std::optional<std::string> {
        // Every section of that name goes, from its header up to the next header.
        LineReader reader(data);
        Line line;
        bool dropping = false, removed = false;
        std::string out;
        std::size_t copied = 0;
        while (reader.next(line)) {
            Parsed p = parse_line(reader.text(line));
            if (p.kind != Kind::Section) continue;
            bool match = equal_ignoring_case(p.name, section);
            if (match && !dropping) {
                out.append(data, copied, line.begin - copied);
                dropping = removed = true;
            } else if (!match && dropping) {
                copied = line.begin;
                dropping = false;
            }
        }
        if (!removed) return std::nullopt;
        if (!dropping) out.append(data, copied, std::string::npos);
        return out;
    });
}

}  // namespace platform
