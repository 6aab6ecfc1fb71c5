/*
 * Hands files and addresses to the desktop's opener, starts programs detached from this process,
 * writes files into a folder kept for this user and reads the mount table. open_with_desktop
 * reduces a path or URL to a local file, refuses a missing one, may swap a page with an anchor for
 * a private copy, then starts xdg-open; how that ended arrives later through the watch callback,
 * worded by opener_failure. The page copies and write_private_file both take their folder from
 * private_folder. Separately, read_mount_table yields the list that mount_of searches, and two
 * tests judge an entry by its file system type. No state is kept between calls.
 */
#include "platform/desktop.h"

#include "platform/detached.h"
#include "platform/file.h"
#include "platform/process.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

// Forks twice so that the program becomes no child of the caller, and runs argv[0] by execv, which
// searches no PATH: the caller gives a full or relative path. The environment is inherited.
bool start_detached(const std::vector<std::string>& argv, std::string& problem) {
    if (argv.empty() || argv[0].empty()) {
        problem = "no program to start";
        return false;
    }
    // A pipe that closes on exec tells the starter whether the grandchild's
    // exec worked; the middle child ends at once, so nothing is left to reap.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        problem = std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (middle == 0) {
        ::setsid();
        if (::fork() == 0) {
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            // execv finds the end of the argument list by this null pointer.
            args.push_back(nullptr);
            ::execv(argv[0].c_str(), args.data());
            // Saved at once, since later calls may change errno; the number travels through the
            // pipe because the grandchild cannot set the starter's problem text.
            const int error = errno;
            [[maybe_unused]] ssize_t n = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    ::waitpid(middle, &status, 0);
    int error = 0;
    // Blocks until the last write end closes. A successful exec closes it without a byte, so read
    // gives 0; a failed exec delivers one whole int. The starter's own write end had to be closed
    // above, or this read would never end.
    const ssize_t n = ::read(report[0], &error, sizeof error);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        problem = "cannot start \"" + argv[0] + "\": " + std::strerror(error);
        return false;
    }
    return true;
}

std::string local_file_of(const std::string& path_or_url) {
    std::string rest;
    if (path_or_url.rfind("file://", 0) == 0) {
        rest = path_or_url.substr(7);
    } else {
        // Any other scheme ("http:", "mailto:") is no local file.
        std::size_t i = 0;
        while (i < path_or_url.size() && (std::isalnum(static_cast<unsigned char>(path_or_url[i])) ||
                                          path_or_url[i] == '+' || path_or_url[i] == '.' || path_or_url[i] == '-'))
            ++i;
        // A scheme starts with a letter and runs up to the first ':'. "mailto:x" stops at i = 6
        // and is refused; "/tmp/a:b" stops at i = 0 and stays a path.
        if (i > 0 && i < path_or_url.size() && path_or_url[i] == ':' &&
            std::isalpha(static_cast<unsigned char>(path_or_url[0])))
            return {};
        return path_or_url;
    }
    // file://host/path: only this machine's own files are local.
    if (!rest.empty() && rest[0] != '/') {
        const std::size_t slash = rest.find('/');
        if (rest.compare(0, slash, "localhost") != 0) return {};
        rest = slash == std::string::npos ? "/" : rest.substr(slash);
    }
    // Cut before the escapes are decoded, so that a "%23" or "%3F" in a file's name becomes '#' or
    // '?' and is kept as part of the name.
    rest = rest.substr(0, rest.find_first_of("#?"));
    std::string file;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
            file += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            file += rest[i];
        }
    }
    return file;
}

namespace {

constexpr const char* OPENER = "the desktop opener (xdg-open)";

// What kind of file the opener looked for a program for, in words.
std::string kind_of(const std::string& path) {
    std::string file = local_file_of(path);
    if (file.empty()) {
        const bool web = path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0;
        return web ? "web pages (text/html)" : "addresses of this kind";
    }
    // Only the last path component is searched for a dot, so "/a.d/readme" has no extension;
    // without any '/', npos + 1 wraps to 0 and the whole text is taken.
    std::string extension = file.substr(file.find_last_of('/') + 1);
    const std::size_t dot = extension.rfind('.');
    extension = dot == std::string::npos ? std::string() : extension.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "htm" || extension == "html" || extension == "xhtml") return "web pages (text/html)";
    return "files of this kind";
}

// A folder that this user owns and no one else may write in: what another
// user cannot plant a link or a file in.
bool is_own_folder(const std::string& folder) {
    struct stat st {};
    // lstat does not follow a link, so a link to a folder is refused even when its target belongs
    // to the user. The mask 022 is the write permission of group and others.
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 022) == 0;
}

// $XDG_RUNTIME_DIR when it is this user's own, else /tmp/hlrun-<uid> (or
// under $TMPDIR), made 0700 and refused when another user owns it or others
// may enter it.
std::string private_folder(std::string& problem) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && is_own_folder(runtime))
        return runtime;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/hlrun-" + std::to_string(::getuid());
    // A folder left by an earlier call is accepted here with EEXIST; who owns it and its mode are
    // checked below, as mkdir changes neither on an existing folder.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = "cannot make the folder \"" + folder + "\": " + std::strerror(errno);
        return {};
    }
    struct stat st {};
    // Stricter than for the runtime folder: with mask 077 a mode of 0755 passes is_own_folder but
    // is refused here, because group and others could still read or enter.
    if (!is_own_folder(folder) || ::lstat(folder.c_str(), &st) != 0 || (st.st_mode & 077) != 0) {
        problem = "the folder \"" + folder + "\" is not this user's own";
        return {};
    }
    return folder;
}

// The text with its ASCII letters in lower case.
std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The page the opener is given for a local page with an #anchor. The opener
// hands its program the bare file, without the anchor, so that the page would
// show from its top: instead it gets a page of this user's own that begins
// at the element the anchor names, its links and pictures still taken from
// beside the page. The address as it is when the anchor names no element, the
// page is no HTML page, or the copy cannot be written.
std::string page_opened_at_anchor(const std::string& address, const std::string& file) {
    const std::size_t hash = address.find('#');
    if (file.empty() || hash == std::string::npos || address.rfind("file:", 0) != 0) return address;
    const std::string anchor = address.substr(hash + 1);
    if (anchor.empty() || anchor.size() > 64) return address;
    // The anchor becomes part of the copy's file name and of the searched attribute text, so a
    // '/', a quote or a percent escape must not get in.
    for (const char c : anchor)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return address;
    std::string text;
    if (!read_whole_file(file, text)) return address;
    // Lowering changes bytes one for one, so positions found in this copy hold in text as well.
    // Tags are found here in either case, while the page is cut from the original.
    const std::string lower = lowered(text);
    const std::size_t head_end = lower.find("</head>");
    std::size_t body = lower.find("<body", head_end == std::string::npos ? 0 : head_end);
    if (head_end == std::string::npos || body == std::string::npos) return address;
    body = lower.find('>', body);
    if (body == std::string::npos) return address;
    std::size_t element = std::string::npos;
    // An id is preferred to a name. The search ignores case, but the anchor itself must then match
    // exactly in text; rfind steps back to the '<' that opens the element's tag.
    for (const char* attribute : {" id=\"", " name=\""}) {
        const std::size_t at = lower.find(attribute + lowered(anchor) + "\"", body);
        if (at != std::string::npos && text.compare(at + std::strlen(attribute), anchor.size(), anchor) == 0) {
            element = text.rfind('<', at);
            break;
        }
    }
    // The element must start after the '>' that ends the body tag, which keeps the two pieces cut
    // below from overlapping.
    if (element == std::string::npos || element <= body) return address;
    std::string base = address.substr(0, hash);
    // Escapes the address for use inside a quoted attribute. The step past i skips the '&' just
    // written, so "a&b" becomes "a&amp;b" and is not escaped again.
    for (std::size_t i = 0; (i = base.find_first_of("&\"", i)) != std::string::npos; ++i)
        base.replace(i, 1, base[i] == '&' ? "&amp;" : "&quot;");
    // The page is joined from the head, a base tag just before "</head>", everything through the
    // body tag, and the text from the element on. The base tag makes relative links resolve
    // against the original page instead of the copy's folder.
    const std::string page = text.substr(0, head_end) + "<base href=\"" + base + "\">\n" +
                             text.substr(head_end, body + 1 - head_end) + "\n" + text.substr(element);
    std::string problem;
    const std::string folder = private_folder(problem);
    if (folder.empty()) return address;
    std::string name = file.substr(file.find_last_of('/') + 1);
    // "manual.htm" with the anchor "usb" gives "manual at usb.htm", so the same page and anchor
    // reuse one name instead of piling up copies.
    name = name.substr(0, name.rfind('.')) + " at " + anchor + ".htm";
    const std::string copy = folder + "/" + name;
    // Made again at every opening: as every output, never written through
    // a link that stands at its name.
    return write_private_output_file(copy, page) ? copy : address;
}

}  // namespace

// Turns the opener's end into a sentence for the user; an empty text means no failure to report. A
// timeout counts as none, like exit code 0. The path only serves to word the case of a missing
// program.
std::string opener_failure(const ProcessResult& end, const std::string& path) {
    using Outcome = ProcessResult::Outcome;
    if (end.outcome == Outcome::TimedOut) return {};
    if (end.outcome == Outcome::NotStarted) return end.problem;
    if (end.outcome == Outcome::Signalled)
        return std::string(OPENER) + " was ended by signal " + std::to_string(end.signal);
    switch (end.exit_code) {
    case 0: return {};
    case 1: return std::string(OPENER) + " refused its command line";
    case 2: return std::string(OPENER) + " found no such file";
    case 3: {
        const std::string kind = kind_of(path);
        std::string cause = std::string(OPENER) + " has no program for " + kind + " to open it with";
        // Relies on kind_of beginning its text for web pages with exactly these words; rewording
        // it there would drop the package hint.
        if (kind.rfind("web pages", 0) == 0)
            cause += ": the package " + std::string(PAGE_VIEWER_PACKAGE) + " provides one";
        return cause;
    }
    case 4: return "the program that " + std::string(OPENER) + " chose for it failed to open it";
    default: return std::string(OPENER) + " ended with exit code " + std::to_string(end.exit_code);
    }
}

// True means only that the opener was started. What became of it is told to watch, with an empty
// text when there is nothing to report.
bool open_with_desktop(const std::string& path, std::string& problem, OpenerWatch watch) {
    const std::string file = local_file_of(path);
    // Addresses that are not local have an empty file here and go to the opener unchecked.
    if (!file.empty() && !file_exists(file)) {
        problem = "the file is missing";
        return false;
    }
    const std::string given = page_opened_at_anchor(path, file);
    const std::string opener = find_program("xdg-open", std::string());
    if (opener.empty()) {
        problem = "no desktop opener (xdg-open) is installed to open it: the package xdg-utils provides one";
        return false;
    }
    // The callback owns copies of the path and the watch, since it may run after this function has
    // returned and its parameters are gone.
    const ProcessResult started = start_detached_watched({opener, given}, std::string(), OPENER_WATCH_MS,
                                                         [path, watch = std::move(watch)](const ProcessResult& end) {
                                                             if (watch) watch(opener_failure(end, path));
                                                         });
    if (started.outcome == ProcessResult::Outcome::NotStarted) {
        problem = "cannot start " + std::string(OPENER) + ": " + started.problem;
        return false;
    }
    return true;
}


// Returns the full path of a new file, or an empty text with the reason in problem. A file that
// could not be written completely is removed; a finished one is left for the caller to delete.
std::string write_private_file(const std::string& prefix, const std::string& suffix, const std::string& contents,
                               std::string& problem, bool* named) {
    if (named) *named = false;
    const std::string folder = private_folder(problem);
    if (folder.empty()) return {};
    std::string name = folder + "/" + prefix + "XXXXXX" + suffix;
    // mkstemps replaces the six X in place, so name holds the real path afterwards; the suffix
    // length tells it where they end.
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        problem = "cannot make a file in \"" + folder + "\": " + std::strerror(errno);
        return {};
    }
    // Set as soon as the file exists, so a caller can tell a failure to write from a failure to
    // make the file at all.
    if (named) *named = true;
    ::fchmod(fd, 0600);
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        // write may take only part of the bytes, hence the loop. An interrupted call is repeated;
        // a result of 0 counts as failure, which prevents an endless loop.
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            problem = "cannot write \"" + name + "\"";
            ::close(fd);
            ::unlink(name.c_str());
            return {};
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result decides too.
    if (::close(fd) != 0) {
        problem = "cannot write \"" + name + "\"";
        ::unlink(name.c_str());
        return {};
    }
    return name;
}

// Reads one mount per line in the table's order. An unreadable table gives an empty list, and
// lines with fewer than three fields are passed over.
std::vector<Mount> read_mount_table(const std::string& path) {
    std::vector<Mount> mounts;
    std::string text;
    if (!read_whole_file(path, text)) return mounts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // device folder type options ...; blanks inside a folder come as \040.
        std::vector<std::string> fields;
        std::size_t at = 0;
        while (at < line.size() && fields.size() < 3) {
            const std::size_t space = line.find(' ', at);
            fields.push_back(line.substr(at, space == std::string::npos ? std::string::npos : space - at));
            if (space == std::string::npos) break;
            at = space + 1;
        }
        if (fields.size() < 3) continue;
        std::string folder;
        for (std::size_t i = 0; i < fields[1].size(); ++i) {
            if (fields[1][i] == '\\' && i + 3 < fields[1].size() &&
                std::isdigit(static_cast<unsigned char>(fields[1][i + 1]))) {
                // The three digits are octal: "/media/My\040Disk" gives 32, a blank, and so
                // "/media/My Disk".
                folder += static_cast<char>(std::stoi(fields[1].substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                folder += fields[1][i];
            }
        }
        mounts.push_back({folder, fields[2]});
    }
    return mounts;
}

bool is_optical_mount(const Mount& mount) { return mount.type == "iso9660" || mount.type == "udf"; }

bool is_remote_mount(const Mount& mount) {
    static const char* remote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs", "ceph"};
    for (const char* r : remote)
        if (mount.type == r) return true;
    return false;
}

// Finds the mount with the longest folder that contains path, or nullptr when none does. The
// result points into mounts and holds only while that list is unchanged. Paths are compared as
// text, so links and ".." are not resolved.
const Mount* mount_of(const std::vector<Mount>& mounts, const std::string& path) {
    const Mount* best = nullptr;
    for (const Mount& m : mounts) {
        const std::string& f = m.folder;
        // The match must end at a path boundary: "/media/cd" contains "/media/cd/a" but not
        // "/media/cdrom". The root needs its own case, since its '/' is already the separator and
        // "/home" has no second one at index 1.
        const bool inside =
            f == "/" ? !path.empty() && path[0] == '/'
                     : path.compare(0, f.size(), f) == 0 && (path.size() == f.size() || path[f.size()] == '/');
        if (inside && (!best || f.size() > best->folder.size())) best = &m;
    }
    return best;
}

}  // namespace platform
