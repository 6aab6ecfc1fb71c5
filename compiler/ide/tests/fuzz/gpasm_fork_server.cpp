// A library that zekw_fuzz preloads into gpasm to make each of its many small
// assemblies cheap. Two costs dwarf the assembly of one of the fuzzer's files:
//
// - Starting the program: it is loaded, relocated and sets up its tables
//   before it reads a line. With ZEKW_FUZZ_GPASM_SERVER set to
//   "<request fd>,<reply fd>" and ZEKW_FUZZ_GPASM_SOURCE to the source file
//   named on its command line, gpasm runs its start-up once and stops where it
//   first opens that file. From then on every byte read from the request
//   descriptor forks a copy of it that opens the source afresh and assembles
//   it exactly as a new gpasm would, with its standard output and error in
//   the file "gpasm.txt" of the current folder and a limit of
//   ZEKW_FUZZ_GPASM_SECONDS seconds (10 by default) of wall-clock and CPU
//   time; the copy's wait status goes back as an int on the reply descriptor.
//   The end of the request descriptor ends the server. Nothing of the source
//   has been read when a copy is made, so each copy starts from the state a
//   fresh gpasm has at that point.
// - Its image of the program memory: a large zeroed block that the listing
//   and the output files read from end to end, one page fault per 4 KB page.
//   Such blocks are mapped as huge pages here, which read as zero with a
//   couple of faults. Their content is the same: zeroes.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "whole_io.h"

extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void __libc_free(void* pointer);

namespace {

// ---------------------------------------------------------------------------
// Large zeroed blocks on huge pages

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargeBlock = std::size_t{1} << 20;
constexpr int kMaxBlocks = 16;

struct Block {
    void* start;    // what calloc returned
    void* mapping;  // the whole mapping, aligned start inside it
    std::size_t length;
    std::size_t bytes;  // as asked for
};
Block g_blocks[kMaxBlocks];

void* map_large_block(std::size_t bytes) {
    const std::size_t length = bytes + kHugePage;
    void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    const std::uintptr_t aligned = (reinterpret_cast<std::uintptr_t>(mapping) + kHugePage - 1) & ~(kHugePage - 1);
    void* start = reinterpret_cast<void*>(aligned);
    madvise(start, bytes, MADV_HUGEPAGE);
    for (Block& b : g_blocks) {
        if (b.start) continue;
        b = Block{start, mapping, length, bytes};
        return start;
    }
    munmap(mapping, length);
    return nullptr;
}

Block* find_large_block(void* pointer) {
    for (Block& b : g_blocks)
        if (pointer && b.start == pointer) return &b;
    return nullptr;
}

bool unmap_large_block(void* pointer) {
    for (Block& b : g_blocks) {
        if (!pointer || b.start != pointer) continue;
        munmap(b.mapping, b.length);
        b = Block{};
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The fork server

bool g_serving_done = false;  // this process is a copy, or the server has been asked for

using zekw_fuzz_io::read_all;
using zekw_fuzz_io::write_all;

// The server's loop; returns only in a copy, which then goes on to open the
// source like gpasm itself.
void serve(int request_fd, int reply_fd, unsigned seconds) {
    for (;;) {
        char byte;
        if (!read_all(request_fd, &byte, 1)) _exit(0);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(request_fd);
            close(reply_fd);
            const int fd = open("gpasm.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
            rlimit cpu{seconds, seconds + 1};
            setrlimit(RLIMIT_CPU, &cpu);
            alarm(seconds);
            return;
        }
        int status = -1;
        if (pid > 0) {
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (!write_all(reply_fd, &status, sizeof status)) _exit(0);
    }
}

using FopenFunction = FILE* (*)(const char*, const char*);
FopenFunction g_real_fopen = nullptr;

}  // namespace

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
    if (size != 0 && count <= SIZE_MAX / size && count * size >= kLargeBlock)
        if (void* block = map_large_block(count * size)) return block;
    return __libc_calloc(count, size);
}

extern "C" void free(void* pointer) noexcept {
    if (!unmap_large_block(pointer)) __libc_free(pointer);
}

extern "C" void* __libc_realloc(void* pointer, std::size_t size);

extern "C" void* realloc(void* pointer, std::size_t size) noexcept {
    const Block* block = find_large_block(pointer);
    if (!block) return __libc_realloc(pointer, size);
    void* moved = __libc_realloc(nullptr, size);
    if (!moved) return nullptr;
    std::memcpy(moved, pointer, block->bytes < size ? block->bytes : size);
    unmap_large_block(pointer);
    return moved;
}

extern "C" FILE* fopen(const char* path, const char* mode) {
    // Looked up here, not through a guarded static: the library needs no
    // C++ run-time, which gpasm would otherwise load and tear down each time.
    if (!g_real_fopen) g_real_fopen = reinterpret_cast<FopenFunction>(dlsym(RTLD_NEXT, "fopen"));
    const char* source = g_serving_done ? nullptr : std::getenv("ZEKW_FUZZ_GPASM_SOURCE");
    if (source && path && std::strcmp(path, source) == 0) {
        g_serving_done = true;
        const char* setting = std::getenv("ZEKW_FUZZ_GPASM_SERVER");
        int request_fd = -1, reply_fd = -1;
        if (setting && std::sscanf(setting, "%d,%d", &request_fd, &reply_fd) == 2) {
            const char* limit = std::getenv("ZEKW_FUZZ_GPASM_SECONDS");
            const int seconds = limit ? std::atoi(limit) : 0;
            serve(request_fd, reply_fd, seconds > 0 ? static_cast<unsigned>(seconds) : 10u);
        }
    }
    return g_real_fopen(path, mode);
}
