// A library that zekw_fuzz preloads into gpasm to make each of its many small
// assemblies cheap. Three costs dwarf the assembly of one of the fuzzer's files:
//
// - Starting the program: it is loaded, relocated and sets up its tables
//   before it reads a line. With ZEKW_FUZZ_GPASM_SERVER set to
//   "<request fd>,<reply fd>" and ZEKW_FUZZ_GPASM_SOURCE to the source file
//   named on its command line, gpasm runs its start-up once and stops where it
//   first opens that file. From then on every byte read from the request
//   descriptor has a copy of it open the source afresh and assemble it
//   exactly as a new gpasm would, with its standard output and error in the
//   file "gpasm.txt" of the current folder and a limit of
//   ZEKW_FUZZ_GPASM_SECONDS seconds (10 by default) of wall-clock and CPU
//   time; the wait status it would end with goes back as an int on the reply
//   descriptor. The end of the request descriptor ends the server. Nothing of
//   the source has been read at that point, so each assembly starts from the
//   state a fresh gpasm has there.
// - Making a process and ending it: a copy is kept for many assemblies, its
//   memory put back as it was after each (see "A copy that assembles many
//   times" below).
// - Its image of the program memory: a large zeroed block that the listing
//   and the output files read from end to end, one page fault per 4 KB page.
//   Such blocks are mapped as huge pages here, which read as zero with a
//   couple of faults. Their content is the same: zeroes.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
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

// ---------------------------------------------------------------------------
// A copy that assembles many times
//
// Making a copy and ending it costs far more than a small assembly: the page
// tables of a new process are built and torn down, and every page it touches
// faults on its own. So a copy is kept: at the point where gpasm first opens
// its source the copy saves every private writable mapping of its memory (its
// data, its heap, its stack, the C library's state), and when gpasm calls exit
// it answers, waits for the next request, puts all of that memory back, drops
// what was mapped and opened since, and goes on from the saved point: the
// next assembly starts from the state a fresh gpasm has there. A copy that
// dies (a time limit, a crash) is replaced by a new one.

struct Region {
    std::uintptr_t start, end;
    char* saved;
};
constexpr int kMaxRegions = 256;
constexpr std::size_t kMapsBytes = 256 * 1024;
constexpr std::size_t kRestoreStack = 256 * 1024;

struct Snapshot {
    Region regions[kMaxRegions];
    int count;
    std::uintptr_t brk;
    int last_fd;  // the highest descriptor open when the memory was saved
    char* data;  // the saved bytes, one mapping
    std::size_t data_bytes;
    ucontext_t resume;   // where gpasm goes on after a restore
    ucontext_t restorer; // the restore, on a stack of its own
    volatile int resuming;
    int to_copy, from_copy;
    unsigned seconds;
    char maps[kMapsBytes];
    alignas(16) char stack[kRestoreStack];
};
Snapshot* g_snapshot = nullptr;  // set in a copy that keeps its state

// A copy that cannot put its memory back ends with this code before it reads
// the request it was sent: the server hands that request to a new copy.
constexpr int kCopyGaveUp = 111;

struct MapsLine {
    std::uintptr_t start, end;
    bool writable_private;
    bool heap_or_stack;
};

// Reads /proc/self/maps into the snapshot's buffer (no allocation: the heap is
// what is being saved) and calls line for each mapping.
template <class Line>
bool each_mapping(Line line) {
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t used = 0;
    for (;;) {
        const ssize_t n = read(fd, g_snapshot->maps + used, kMapsBytes - 1 - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
        if (used >= kMapsBytes - 1) {
            close(fd);
            return false;
        }
    }
    close(fd);
    g_snapshot->maps[used] = 0;
    for (char* at = g_snapshot->maps; *at;) {
        char* end_of_line = std::strchr(at, '\n');
        if (end_of_line) *end_of_line = 0;
        MapsLine m{};
        char* p = at;
        m.start = std::strtoull(p, &p, 16);
        m.end = std::strtoull(p + 1, &p, 16);
        m.writable_private = p[1] == 'r' && p[2] == 'w' && p[4] == 'p';
        m.heap_or_stack = std::strstr(p, "[heap]") || std::strstr(p, "[stack]");
        const bool special = std::strstr(p, "[vvar") || std::strstr(p, "[vdso]") || std::strstr(p, "[vsyscall]");
        if (!special) line(m);
        if (!end_of_line) break;
        at = end_of_line + 1;
    }
    return true;
}

bool own_memory(std::uintptr_t start, std::uintptr_t end) {
    const auto snapshot = reinterpret_cast<std::uintptr_t>(g_snapshot);
    const auto data = reinterpret_cast<std::uintptr_t>(g_snapshot->data);
    return (start < snapshot + sizeof(Snapshot) && end > snapshot) ||
           (g_snapshot->data && start < data + g_snapshot->data_bytes && end > data);
}

// Saves the memory; false when it cannot (the copy then ends after one run).
bool save_memory() {
    g_snapshot->count = 0;
    std::size_t bytes = 0;
    bool fits = each_mapping([&](const MapsLine& m) {
        if (!m.writable_private || own_memory(m.start, m.end)) return;
        if (g_snapshot->count == kMaxRegions) {
            bytes = SIZE_MAX;
            return;
        }
        g_snapshot->regions[g_snapshot->count++] = Region{m.start, m.end, nullptr};
        bytes += m.end - m.start;
    });
    if (!fits || bytes == SIZE_MAX) return false;
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return false;
    g_snapshot->data = static_cast<char*>(data);
    g_snapshot->data_bytes = bytes;
    g_snapshot->brk = static_cast<std::uintptr_t>(syscall(SYS_brk, 0));
    g_snapshot->last_fd = 2;
    for (int fd = 3; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) >= 0) g_snapshot->last_fd = fd;
    char* to = g_snapshot->data;
    for (int i = 0; i < g_snapshot->count; ++i) {
        Region& r = g_snapshot->regions[i];
        r.saved = to;
        std::memcpy(to, reinterpret_cast<void*>(r.start), r.end - r.start);
        to += r.end - r.start;
    }
    return true;
}

// Runs on the restore stack: puts the saved memory back and goes on where it
// was saved. Anything that goes wrong ends the copy; a new one takes over.
void restore_memory() {
    Snapshot* s = g_snapshot;
    syscall(SYS_brk, s->brk);
    // Drops what was mapped since: the parts of private writable mappings
    // that no saved region covers (the regions are in address order).
    int next = 0;
    bool ok = each_mapping([&](const MapsLine& m) {
        if (!m.writable_private || m.heap_or_stack || own_memory(m.start, m.end)) return;
        std::uintptr_t at = m.start;
        while (next < s->count && s->regions[next].end <= at) ++next;
        for (int i = next; i < s->count && s->regions[i].start < m.end; ++i) {
            if (s->regions[i].start > at) munmap(reinterpret_cast<void*>(at), s->regions[i].start - at);
            at = s->regions[i].end > at ? s->regions[i].end : at;
        }
        if (at < m.end) munmap(reinterpret_cast<void*>(at), m.end - at);
    });
    if (!ok) _exit(kCopyGaveUp);
    // Files gpasm left open would pile up from one assembly to the next.
    close_range(static_cast<unsigned>(s->last_fd) + 1, ~0u, 0);
    for (int i = 0; i < s->count; ++i) {
        const Region& r = s->regions[i];
        std::memcpy(reinterpret_cast<void*>(r.start), r.saved, r.end - r.start);
    }
    s->resuming = 1;
    setcontext(&s->resume);
    _exit(kCopyGaveUp);
}

// Sends the outcome of one assembly and waits for the next; false when the
// server has gone.
bool answer_and_wait(int status) {
    if (!write_all(g_snapshot->from_copy, &status, sizeof status)) return false;
    char byte;
    return read_all(g_snapshot->to_copy, &byte, 1);
}

// The start of one assembly in a copy: its messages into gpasm.txt, its time
// limits (the CPU limit counts from what the copy has used so far).
void start_assembly(unsigned seconds) {
    const int fd = open("gpasm.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
    }
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    const rlim_t spent = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec);
    rlimit cpu{spent + seconds, spent + seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    alarm(seconds);
}

// The server's loop; returns only in a copy, which then goes on to open the
// source like gpasm itself.
void serve(int request_fd, int reply_fd, unsigned seconds) {
    pid_t copy = -1;
    int to_copy = -1, from_copy = -1;
    for (;;) {
        char byte;
        if (!read_all(request_fd, &byte, 1)) _exit(0);
        int status = -1;
        bool sent = false;
        if (copy > 0) sent = write_all(to_copy, &byte, 1);
    assemble:
        if (!sent) {
            int down[2], up[2];
            if (pipe(down) != 0) _exit(0);
            if (pipe(up) != 0) _exit(0);
            std::fflush(nullptr);
            copy = fork();
            if (copy == 0) {
                close(request_fd);
                close(reply_fd);
                close(down[1]);
                close(up[0]);
                void* memory = mmap(nullptr, sizeof(Snapshot), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (memory != MAP_FAILED) {
                    g_snapshot = static_cast<Snapshot*>(memory);
                    g_snapshot->to_copy = down[0];
                    g_snapshot->from_copy = up[1];
                    g_snapshot->seconds = seconds;
                }
                return;
            }
            close(down[0]);
            close(up[1]);
            to_copy = down[1];
            from_copy = up[0];
        }
        if (copy < 0 || !read_all(from_copy, &status, sizeof status)) {
            // The copy died: its wait status is the answer, unless it gave up
            // before it took the request, which a new copy then assembles.
            const bool reused = sent;
            if (copy > 0) {
                while (waitpid(copy, &status, 0) < 0 && errno == EINTR) {
                }
            }
            close(to_copy);
            close(from_copy);
            copy = -1;
            if (reused && WIFEXITED(status) && WEXITSTATUS(status) == kCopyGaveUp) {
                sent = false;
                goto assemble;
            }
        }
        if (!write_all(reply_fd, &status, sizeof status)) _exit(0);
    }
}

// gpasm's end (exit, or the return from main): the first exit handler to run.
// In a copy that keeps its state it answers, waits for the next request and
// puts the saved memory back, and never returns.
void at_exit(int code, void*) {
    std::fflush(nullptr);
    alarm(0);
    if (!answer_and_wait(W_EXITCODE(code & 0xff, 0))) _exit(0);
    getcontext(&g_snapshot->restorer);
    g_snapshot->restorer.uc_stack.ss_sp = g_snapshot->stack;
    g_snapshot->restorer.uc_stack.ss_size = sizeof g_snapshot->stack;
    g_snapshot->restorer.uc_link = nullptr;
    makecontext(&g_snapshot->restorer, restore_memory, 0);
    setcontext(&g_snapshot->restorer);
    _exit(kCopyGaveUp);
}

// Saves the copy's state here, once; after each restore the copy goes on from
// here. Returns false when the state cannot be kept (one assembly, then exit).
__attribute__((noinline)) bool keep_state_here() {
    if (on_exit(at_exit, nullptr) != 0) return false;
    getcontext(&g_snapshot->resume);
    if (g_snapshot->resuming) {
        g_snapshot->resuming = 0;
        return true;
    }
    return save_memory();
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
            const unsigned limit_seconds = seconds > 0 ? static_cast<unsigned>(seconds) : 10u;
            serve(request_fd, reply_fd, limit_seconds);
            if (g_snapshot && !keep_state_here()) {
                munmap(g_snapshot, sizeof(Snapshot));
                g_snapshot = nullptr;
            }
            start_assembly(limit_seconds);
        }
    }
    return g_real_fopen(path, mode);
}

