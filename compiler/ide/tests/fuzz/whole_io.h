// Reading and writing a whole record on a descriptor, across interruptions
// and short transfers: the fuzzer and the gpasm fork server talk through pipes.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace zekw_fuzz_io {

// Moves size bytes with op (read or write); false at the end of the pipe or
// on an error.
template <class Op, class Byte>
bool transfer_all(Op op, int fd, Byte* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = op(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

inline bool read_all(int fd, void* data, std::size_t size) {
    return transfer_all([](int f, char* p, std::size_t n) { return ::read(f, p, n); }, fd, static_cast<char*>(data),
                        size);
}

inline bool write_all(int fd, const void* data, std::size_t size) {
    return transfer_all([](int f, const char* p, std::size_t n) { return ::write(f, p, n); }, fd,
                        static_cast<const char*>(data), size);
}

}  // namespace zekw_fuzz_io
