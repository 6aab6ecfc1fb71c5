/*
 * Writes and reads the control lines and turns placeholders into numbers, all by way of one
 * counter, m_live. resolve tries each line as a control line first and searches it for
 * placeholders only when that fails. Every number depends on the lines resolved before it, so
 * lines must come in order, with start_function between functions; m_peak carries on across
 * functions.
 */
#include "compiler/codegen/target/temporaries.h"

#include <cstdio>
#include <cstring>

std::string tmp_control_line(int delta) {
    if (delta < -9 || delta > 9) return {};
    std::string line = TMP_CONTROL;
    line += delta < 0 ? '-' : '+';
    line += static_cast<char>('0' + (delta < 0 ? -delta : delta));
    return line;
}

// One digit is read and what follows it is ignored, so a line ending in "-12" gives -1.
bool parse_tmp_control_line(const char* line, int* delta) {
    if (!line) return false;
    const char* at = std::strstr(line, TMP_CONTROL);
    if (!at) return false;
    at += sizeof TMP_CONTROL - 1;
    if ((at[0] != '+' && at[0] != '-') || at[1] < '0' || at[1] > '9') return false;
    if (delta) *delta = (at[0] == '-' ? -1 : 1) * (at[1] - '0');
    return true;
}

namespace {

// The position of the first placeholder with that ending ("T++++") after
// either prefix, pointing at the 'T'; npos when there is none.
std::size_t find_placeholder(const std::string& line, const char* ending) {
    const std::size_t prefix_length = sizeof TMP_CODE_PREFIX - 1;
    std::size_t best = std::string::npos;
    for (const char* prefix : {TMP_CODE_PREFIX, TMP_INTR_PREFIX}) {
        const std::string full = std::string(prefix) + ending;
        std::size_t at = line.find(full);
        if (at != std::string::npos && (best == std::string::npos || at + prefix_length < best))
            best = at + prefix_length;
    }
    return best;
}

// The five characters of "T++++" and its like become four digits, so the line shortens by one and
// positions behind it shift; resolve therefore searches anew for each placeholder.
void put_number(std::string& line, std::size_t at, int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", number);
    line.replace(at, 5, digits);
}

}  // namespace

CTempNumbering::Result CTempNumbering::resolve(std::string& line) {
    int delta = 0;
    if (parse_tmp_control_line(line.c_str(), &delta)) {
        m_live += delta;
        if (m_live > m_peak) m_peak = m_live;
        return TMP_LINE_CONTROL;
    }

    // The order counts within one line: with base 0 and m_live 2, "T++++" becomes 0002, "T----"
    // then releases that same 0002, and "T====" names 0001.
    Result result = TMP_LINE_KEPT;
    std::size_t at = find_placeholder(line, "T++++");
    if (at != std::string::npos) {
        put_number(line, at, m_base + m_live);
        ++m_live;
        if (m_live > m_peak) m_peak = m_live;
    }
    at = find_placeholder(line, "T----");
    if (at != std::string::npos) {
        if (m_live > 0) {
            --m_live;
            put_number(line, at, m_base + m_live);
        } else {
            result = TMP_LINE_BAD;
        }
    }
    at = find_placeholder(line, "T====");
    if (at != std::string::npos) {
        if (m_live > 0)
            put_number(line, at, m_base + m_live - 1);
        else
            result = TMP_LINE_BAD;
    }
    return result;
}
