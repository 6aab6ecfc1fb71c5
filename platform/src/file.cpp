#include "platform/file.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

namespace {

thread_local int t_last_error = 0;

// Keeps errno as the reason of a failure that the caller reports.
void note_failure() { t_last_error = errno; }

int open_retrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The characters of a save temporary's random part, and its length.
constexpr char TEMPORARY_DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t TEMPORARY_SUFFIX = 8;

std::string random_suffix() {
    unsigned char bytes[TEMPORARY_SUFFIX];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No random source: the process id and the clock still make a
        // collision with a planted name unlikely, and O_EXCL refuses one.
        static unsigned counter = 0;
        const auto seed =
            static_cast<std::uint64_t>(::getpid()) * 1000003u + static_cast<std::uint64_t>(::time(nullptr)) + ++counter;
        for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 8 % 64));
    }
    std::string s;
    for (unsigned char b : bytes) s.push_back(TEMPORARY_DIGITS[b % (sizeof TEMPORARY_DIGITS - 1)]);
    return s;
}

// Opens a device or a pipe named as an output for writing, without waiting:
// a pipe that no program reads is refused (ENXIO) rather than waited on for
// ever. Once open, writes wait as they do on any file.
int open_in_place(const std::string& path) {
    const int fd = open_retrying(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        note_failure();
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Flushes the folder's entry for a renamed file to the disk; a folder that
// cannot be opened or synced (some file systems refuse) is not a failure of
// the save, whose data are already on the disk.
void sync_folder(const std::string& folder) {
    const int fd = open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Puts the saved file in the target's place. A file that is not flushed to
// the disk is swapped with the one it replaces, which is then removed: renamed
// over an existing file, it would make the file system start writing it out
// there and then (ext4 does, to guard a replaced file against a crash), which
// cost a small compile a good part of its time and at times waited for the
// disk. Either way the target's name names one whole file at every moment.
bool put_in_place(const std::string& temporary, const std::string& target, bool swap) {
    if (swap && ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        // Gone already: another save of the file took what was swapped out
        // for a killed save's temporary.
        if (::unlink(temporary.c_str()) == 0 || errno == ENOENT) return true;
        // What was swapped out cannot be removed: a folder put in the
        // target's place since the save began, or a file the folder will not
        // let go. It must not stay under the temporary's name: swapped back,
        // it meets the rename below as it would have without the swap.
        ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
    }
    // No file to swap with, or a file system that cannot swap.
    return ::rename(temporary.c_str(), target.c_str()) == 0;
}

// A temporary that no save holds and that was not written for this long was
// left by a save that was killed. A running save holds its temporary locked
// from the moment it is made; the wait covers only the instant between the
// temporary's creation and its lock.
constexpr std::time_t STALE_SECONDS = 10;

// True for "." + a name + "." + eight suffix characters + ".tmp": the names
// the saves give their temporaries, and nothing else.
bool is_save_temporary(const std::string& entry) {
    constexpr std::size_t tail = 1 + TEMPORARY_SUFFIX + 4;  // ".", the suffix, ".tmp"
    if (entry.size() < 1 + 1 + tail || entry[0] != '.' || entry.compare(entry.size() - 4, 4, ".tmp") != 0 ||
        entry[entry.size() - tail] != '.')
        return false;
    for (std::size_t i = entry.size() - tail + 1; i < entry.size() - 4; ++i)
        if (!std::strchr(TEMPORARY_DIGITS, entry[i]) || entry[i] == '\0') return false;
    return true;
}

// Removes the temporaries that killed saves left behind in the folder (of
// this file or of another): ordinary files of this user with a temporary's
// name, that no running save holds locked and that have not been written
// for a while. So a kill in the middle of a save leaves nothing that the
// next save in that folder does not clean away.
void remove_stale_temporaries(const std::string& prefix) {
    const std::string folder = prefix.empty() ? std::string(".") : prefix;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!is_save_temporary(entry->d_name)) continue;
        const std::string path = prefix + entry->d_name;
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid() ||
            now - named.st_mtim.tv_sec < STALE_SECONDS)
            continue;
        const int fd = open_retrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
        if (fd < 0) continue;
        struct stat opened {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && opened.st_ino == named.st_ino &&
            opened.st_dev == named.st_dev)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// A write past the process's file size limit fails like any other failed
// write (the save then says so and leaves the old file) instead of killing
// the process in the middle of it.
void fail_writes_past_size_limit_once() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGXFSZ, SIG_IGN); });
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A link at a name is the user's when the user made it, or the owner of the
// folder it stands in: no one else can have planted it there, not even in a
// folder that others may write (a shared or a sticky one, like /tmp).
bool link_is_users(const std::string& path, const struct stat& link) {
    if (link.st_uid == ::geteuid()) return true;
    struct stat folder {};
    return ::stat(folder_of(path).c_str(), &folder) == 0 && link.st_uid == folder.st_uid;
}

// The ordinary file that the links at path lead to when every one of them
// is the user's; empty when one is not, or when they lead to nothing, to a
// folder or to what is no ordinary file.
std::string users_link_target(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) return {};
        if (S_ISREG(st.st_mode)) return current;
        if (!S_ISLNK(st.st_mode) || !link_is_users(current, st)) return {};
        std::string next(4096, '\0');
        const ssize_t n = ::readlink(current.c_str(), next.data(), next.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= next.size()) return {};
        next.resize(static_cast<std::size_t>(n));
        if (next[0] != '/') next = folder_of(current) + "/" + next;
        current = next;
    }
    return {};
}

// The mode the saved file gets once written: that of the regular file it
// replaces, else a new file's.
unsigned target_mode(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return default_file_mode();
}

}  // namespace

std::string last_file_problem() { return t_last_error == 0 ? std::string() : std::strerror(t_last_error); }

unsigned default_file_mode() {
    // The umask is read from the process's status, which leaves it as it is
    // for the other threads; changing it to read it is the way of last resort.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "Umask:") != 0) continue;
        return 0666u & ~static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

// A save never writes through the target's name: the data go into a new file
// of a name no one else can have chosen, in the target's folder (so the rename
// stays on one file system), created exclusively so that no link planted
// under that name is followed, flushed to the disk and then renamed over the
// target. A crash or a failed write leaves the old file whole. A target that
// is a device or a pipe (/dev/null as a listing) is written in place: it
// cannot be replaced and holds nothing to lose.
//
// Links at the target's name: a link of the user's (see link_is_users) to a
// device or a pipe (/dev/stdout, /proc/self/fd/1) is written through, as the
// device itself would be. A save of the user's own file (follow_users_link:
// a document opened by a link, a settings file that a dotfile manager keeps
// as a link) goes to the ordinary file that the user's links lead to, beside
// which its temporary is made. Any other link (one to a folder, to nothing,
// one that someone else planted, and every link at an output the program
// names itself) is replaced by the saved file and never followed.
int File::open_save(const std::string& requested, Saving& saving, bool follow_users_link) {
    saving = {};
    fail_writes_past_size_limit_once();
    std::string path = requested;
    struct stat old_state {};
    bool exists = ::lstat(path.c_str(), &old_state) == 0;
    if (exists && S_ISDIR(old_state.st_mode)) {
        errno = EISDIR;
        note_failure();
        return -1;
    }
    if (exists && !S_ISREG(old_state.st_mode) && !S_ISLNK(old_state.st_mode)) return open_in_place(path);
    if (exists && S_ISLNK(old_state.st_mode) && link_is_users(path, old_state)) {
        struct stat target {};
        const bool leads_somewhere = ::stat(path.c_str(), &target) == 0;
        // Never a disk: no output is ever meant to be written over one.
        if (leads_somewhere && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode) && !S_ISBLK(target.st_mode))
            return open_in_place(path);
        if (leads_somewhere && S_ISREG(target.st_mode) && follow_users_link) {
            const std::string followed = users_link_target(path);
            if (!followed.empty() && ::lstat(followed.c_str(), &old_state) == 0) path = followed;
        }
        exists = ::lstat(path.c_str(), &old_state) == 0;
    }
    // A file its owner made read-only is not replaced behind the owner's back
    // (not by root either, who may write anything), nor one that the user
    // could not write in place: a save goes only where the user could write
    // the file itself.
    if (exists && S_ISREG(old_state.st_mode) &&
        ((old_state.st_mode & S_IWUSR) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)) {
        if ((old_state.st_mode & S_IWUSR) == 0) errno = EACCES;
        note_failure();
        return -1;
    }
    const std::size_t slash = path.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // Cut so that the temporary's name stays within the file system's limit.
    const std::string name = path.substr(prefix.size()).substr(0, 200);
    remove_stale_temporaries(prefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = prefix + "." + name + "." + random_suffix() + ".tmp";
        // Made readable by the owner alone: what is written into it is shown
        // to others only once the file has its final permissions.
        const int fd = open_retrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            note_failure();
            return -1;
        }
        // Held for as long as the save runs: a save that finds it cannot
        // take it for a stale temporary.
        ::flock(fd, LOCK_EX | LOCK_NB);
        // A rewrite keeps the permissions, the owner and the group of the
        // file it replaces, so a file made private stays private; a new file
        // gets 0666 less the umask.
        const bool rewrite = exists && S_ISREG(old_state.st_mode);
        saving.mode = rewrite ? old_state.st_mode & 07777 : default_file_mode();
        saving.rewrite = rewrite;
        saving.through_link = path != requested;
        if (rewrite) {
            saving.keeps_owner = true;
            saving.owner = old_state.st_uid;
            saving.group = old_state.st_gid;
        }
        saving.temporary = temporary;
        saving.target = path;
        saving.folder = prefix.empty() ? "." : prefix;
        saving.replaces = exists;
        return fd;
    }
    return -1;
}

bool File::finish_save(int fd, const Saving& saving, bool ok) {
    // A file system that keeps no permissions (some shared mounts) refuses;
    // the file then stays the owner's alone, which loses nothing.
    // The owner and group stay where the system allows it (a user may give
    // a file only to a group of his own); the mode is set after them, as a
    // change of owner clears the set-id bits.
    if (ok && saving.keeps_owner && ::fchown(fd, saving.owner, saving.group) != 0)
        (void)!::fchown(fd, static_cast<uid_t>(-1), saving.group);
    if (ok) ::fchmod(fd, saving.mode);
    if (saving.durable && ok && ::fsync(fd) != 0) {
        note_failure();
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        note_failure();
        ok = false;
    }
    if (ok && put_in_place(saving.temporary, saving.target, !saving.durable && saving.replaces)) {
        if (saving.durable) sync_folder(saving.folder);
        return true;
    }
    if (ok) note_failure();
    ::unlink(saving.temporary.c_str());
    return false;
}

File::~File() { close(); }

File::File(File&& other) noexcept : m_fd(other.m_fd), m_failed(other.m_failed), m_saving(std::move(other.m_saving)) {
    other.m_fd = -1;
    other.m_failed = false;
    other.m_saving = {};
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_failed = other.m_failed;
        m_saving = std::move(other.m_saving);
        other.m_fd = -1;
        other.m_failed = false;
        other.m_saving = {};
    }
    return *this;
}

bool File::open(const std::string& path, Mode mode) {
    close();
    if (mode == Mode::Create || mode == Mode::CreateOutput) {
        m_fd = open_save(path, m_saving, mode == Mode::Create);
        m_saving.durable = mode == Mode::Create;
        return m_fd >= 0;
    }
    if (mode != Mode::Read) fail_writes_past_size_limit_once();
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::ReadWrite: flags |= O_RDWR; break;
    case Mode::Create:
    case Mode::CreateOutput: break;
    case Mode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    }
    do {
        m_fd = ::open(path.c_str(), flags, 0666);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) note_failure();
    if (m_fd >= 0) {
        struct stat st;
        if (::fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            // Said as a folder opened to write would be.
            if (S_ISDIR(st.st_mode)) errno = EISDIR;
            note_failure();
            close();
        }
    }
    return m_fd >= 0;
}

void File::keep_from_others() {
    // A device or a pipe written in place is not the program's to change.
    if (m_fd < 0 || m_saving.temporary.empty()) return;
    if (!m_saving.rewrite)
        m_saving.mode = 0600;
    else if (!m_saving.through_link)
        m_saving.mode &= 0700;
}

bool File::close() {
    if (m_fd < 0) return false;
    bool ok = !m_failed;
    if (!m_saving.temporary.empty()) {
        ok = finish_save(m_fd, m_saving, ok);
    } else if (::close(m_fd) != 0) {
        note_failure();
        ok = false;
    }
    m_fd = -1;
    m_failed = false;
    m_saving = {};
    return ok;
}

std::int64_t File::read(void* buffer, std::size_t count) {
    if (m_fd < 0) return -1;
    std::size_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t n = ::read(m_fd, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done ? static_cast<std::int64_t>(done) : -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t File::write(const void* buffer, std::size_t count) {
    if (m_fd < 0) return -1;
    std::size_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < count) {
        ssize_t n = ::write(m_fd, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            note_failure();
            m_failed = true;
            return done ? static_cast<std::int64_t>(done) : -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t File::seek(std::int64_t offset, Whence whence) {
    if (m_fd < 0) return -1;
    int w = whence == Whence::Begin ? SEEK_SET : whence == Whence::Current ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(m_fd, static_cast<off_t>(offset), w);
    return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

std::int64_t File::tell() { return seek(0, Whence::Current); }

std::int64_t File::size() {
    if (m_fd < 0) return -1;
    struct stat st;
    if (::fstat(m_fd, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool regular_file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool file_write_time(const std::string& path, std::int64_t& seconds) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    return true;
}

bool folder_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool name_taken(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool remove_file(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    // Only what a program writes: a device, a pipe, a socket, a folder or a
    // link named where an output goes is left alone, and so is a file its
    // owner made read-only (whoever may remove it from its folder).
    if (!S_ISREG(st.st_mode)) return false;
    if ((st.st_mode & S_IWUSR) == 0) {
        errno = EACCES;
        note_failure();
        return false;
    }
    if (::unlink(path.c_str()) == 0) return true;
    return errno == ENOENT;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool same_path(const std::string& a, const std::string& b) {
    return std::filesystem::path(absolute_path(a)).lexically_normal() ==
           std::filesystem::path(absolute_path(b)).lexically_normal();
}

bool output_is_input(const std::string& output, const std::string& input) {
    return same_path(output, input) || same_file(output, input);
}

FileIdentity file_identity(const std::string& path) {
    FileIdentity identity;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return identity;
    identity.exists = true;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    identity.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return identity;
}

bool read_whole_file(const std::string& path, std::string& out) {
    File f;
    if (!f.open(path, File::Mode::Read)) return false;
    out.clear();
    char buf[65536];
    for (;;) {
        std::int64_t n = f.read(buf, sizeof buf);
        if (n < 0) return false;
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

ReadResult read_regular_file(const std::string& path, std::string& out, std::int64_t max_bytes) {
    out.clear();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    if (!S_ISREG(st.st_mode)) return ReadResult::NotRegular;
    if (st.st_size > max_bytes) return ReadResult::TooLarge;
    // Opened without waiting, and checked again: the name may have been
    // changed into something else since.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return ReadResult::Failed;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0) return ReadResult::Failed;
    if (!S_ISREG(st.st_mode)) return ReadResult::NotRegular;
    if (st.st_size > max_bytes) return ReadResult::TooLarge;
    // A file that grows while it is read is cut off one byte past the limit.
    out.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            if (static_cast<std::int64_t>(got) > max_bytes) return ReadResult::TooLarge;
            out.resize(std::min<std::size_t>(out.size() * 2, static_cast<std::size_t>(max_bytes) + 1));
        }
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadResult::Failed;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    if (static_cast<std::int64_t>(got) > max_bytes) return ReadResult::TooLarge;
    return ReadResult::Ok;
}

namespace {

bool write_whole(const std::string& path, const std::string& data, File::Mode mode, bool private_to_owner = false) {
    File f;
    if (!f.open(path, mode)) return false;
    if (private_to_owner) f.keep_from_others();
    f.write(data.data(), data.size());
    return f.close();
}

}  // namespace

bool write_whole_file(const std::string& path, const std::string& data) {
    return write_whole(path, data, File::Mode::Create);
}

bool write_private_file(const std::string& path, const std::string& data) {
    return write_whole(path, data, File::Mode::Create, true);
}

bool write_output_file(const std::string& path, const std::string& data) {
    return write_whole(path, data, File::Mode::CreateOutput);
}

bool write_private_output_file(const std::string& path, const std::string& data) {
    return write_whole(path, data, File::Mode::CreateOutput, true);
}

namespace {

// The temporaries handed out by create_save_temporary, each held open and
// locked until it is put in place or dropped, so that no other save takes it
// for one that a killed save left.
struct HeldTemporary {
    int fd = -1;
    File::Saving saving;
};
std::mutex g_held_mutex;
std::map<std::string, HeldTemporary> g_held;

std::optional<HeldTemporary> take_held(const std::string& temporary) {
    const std::lock_guard<std::mutex> lock(g_held_mutex);
    const auto found = g_held.find(temporary);
    if (found == g_held.end()) return std::nullopt;
    HeldTemporary held = found->second;
    g_held.erase(found);
    return held;
}

}  // namespace

std::string create_save_temporary(const std::string& path) {
    File::Saving saving;
    const int fd = File::open_save(path, saving, true);
    if (fd < 0) return {};
    if (saving.temporary.empty()) {  // a device: nothing to put in place
        ::close(fd);
        return {};
    }
    const std::lock_guard<std::mutex> lock(g_held_mutex);
    g_held[saving.temporary] = HeldTemporary{fd, saving};
    return saving.temporary;
}

bool replace_with_temporary(const std::string& temporary, const std::string& path) {
    if (std::optional<HeldTemporary> held = take_held(temporary))
        return File::finish_save(held->fd, held->saving, true);
    const int fd = open_retrying(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    File::Saving saving{temporary, path, folder_of(path)};
    saving.mode = target_mode(path);
    return File::finish_save(fd, saving, true);
}

void discard_save_temporary(const std::string& temporary) {
    if (std::optional<HeldTemporary> held = take_held(temporary)) ::close(held->fd);
    ::unlink(temporary.c_str());
}

namespace {

std::atomic<int> g_update_lock_wait_ms{10000};

}  // namespace

void set_update_lock_wait(int milliseconds) { g_update_lock_wait_ms = std::max(milliseconds, 0); }

UpdateLock::UpdateLock(const std::string& requested) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_update_lock_wait_ms.load());
    for (;;) {
        // The file that a save of the name rewrites: the one the user's links
        // lead to, else the name itself. No link is followed to make a file:
        // a missing file is made under its own name, and a link there that a
        // save would not follow (one to nothing, one someone else planted) is
        // not locked: the save replaces it.
        const std::string followed = users_link_target(requested);
        const std::string path = followed.empty() ? requested : followed;
        m_fd = open_retrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
        m_made = false;
        if (m_fd < 0 && errno == ENOENT) {
            m_fd = open_retrying(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
            m_made = m_fd >= 0;
        }
        m_path = path;
        // Made by another program meanwhile.
        if (m_fd < 0 && errno == EEXIST && std::chrono::steady_clock::now() < deadline) continue;
        if (m_fd < 0) return;
        struct stat locked_file {
        }, named{};
        if (::fstat(m_fd, &locked_file) != 0 || !S_ISREG(locked_file.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        int locked;
        while ((locked = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EWOULDBLOCK &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (locked != 0) {
            ::close(m_fd);
            m_fd = -1;
            const int waited = g_update_lock_wait_ms.load();
            m_problem =
                "Cannot change " + requested + ": another program keeps it locked (waited " +
                (waited % 1000 == 0 ? std::to_string(waited / 1000) + " seconds" : std::to_string(waited) + " ms") +
                "). Try again when it has finished.";
            return;
        }
        // The holder before may have saved a new file under the name: the
        // lock on the one it replaced guards nothing.
        if (::lstat(path.c_str(), &named) == 0 && locked_file.st_ino == named.st_ino &&
            locked_file.st_dev == named.st_dev)
            return;
        ::close(m_fd);
        m_fd = -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            m_problem =
                "Cannot change " + requested + ": other programs keep replacing it. Try again when they have finished.";
            return;
        }
    }
}

UpdateLock::~UpdateLock() {
    if (m_fd < 0) return;
    // The empty file the lock made, when no save replaced it (one failed):
    // no file is left where there was none. Another program waiting for the
    // lock finds the name gone and makes it anew.
    struct stat locked {
    }, named{};
    if (m_made && ::fstat(m_fd, &locked) == 0 && locked.st_size == 0 && ::lstat(m_path.c_str(), &named) == 0 &&
        named.st_ino == locked.st_ino && named.st_dev == locked.st_dev)
        ::unlink(m_path.c_str());
    ::close(m_fd);
}
void fail_writes_past_size_limit() { ::signal(SIGXFSZ, SIG_IGN); }

bool make_folders(const std::string& path) {
    if (path.empty()) return false;
    std::string cur;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        cur = path.substr(0, pos);
        if (cur.empty()) continue;
        if (::mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return folder_exists(path);
}

std::vector<std::string> files_in_folder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// When the process started, in clock ticks since the system started (the
// 22nd field of /proc/<pid>/stat); empty when it is not running (an ended
// process whose parent has not yet collected it included). With the process
// id it names one process: an id used again names another.
std::string process_start_time(const std::string& pid) {
    std::string stat;
    if (!read_whole_file("/proc/" + pid + "/stat", stat)) return {};
    // The fields after the program's name, which may hold blanks and ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return {};
    if (stat[close + 2] == 'Z' || stat[close + 2] == 'X') return {};
    std::size_t at = close + 2;
    for (int field = 3; field < 22 && at < stat.size(); ++field) {
        at = stat.find(' ', at);
        if (at == std::string::npos) return {};
        ++at;
    }
    const std::size_t end = stat.find(' ', at);
    if (at >= stat.size() || end == std::string::npos) return {};
    return stat.substr(at, end - at);
}

bool all_digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes the folders of this name that runs which have ended left behind (a
// run killed before it could remove its own): this user's folders named
// prefix + process id + "-" + its start time + "-" + six characters, whose
// process is not running any more. A folder of a run still going, of another
// user, or named otherwise is left alone.
void remove_folders_of_ended_runs(const std::string& base, const std::string& prefix) {
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        const std::size_t first = rest.find('-');
        const std::size_t second = first == std::string::npos ? first : rest.find('-', first + 1);
        if (second == std::string::npos || rest.size() != second + 7) continue;
        const std::string pid = rest.substr(0, first);
        const std::string started = rest.substr(first + 1, second - first - 1);
        if (!all_digits(pid) || !all_digits(started)) continue;
        const std::string path = base + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (process_start_time(pid) == started) continue;
        remove_folder_tree(path);
    }
    ::closedir(dir);
}

}  // namespace

std::string make_temporary_folder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp ? tmp : "/tmp";
    const std::string pid = std::to_string(::getpid());
    const std::string started = process_start_time(pid);
    // Without the process's start time no folder can be told to be a
    // finished run's: the name then carries none, and none is removed.
    if (started.empty()) {
        std::string pattern = base + "/" + prefix + "XXXXXX";
        return ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    remove_folders_of_ended_runs(base, prefix);
    std::string pattern = base + "/" + prefix + pid + "-" + started + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

bool remove_folder_tree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string absolute_path(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return path;
    return (cwd / path).string();
}

}  // namespace platform
