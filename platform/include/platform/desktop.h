// What the desktop does for a program: open a document or page with the
// user's chosen program, start a program that outlives its starter, and tell
// which mounted file systems are optical discs or network shares.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace platform {

// Starts argv[0] (a path) with the rest as its arguments, not waited for and
// not a child that must be reaped. False with problem set when it did not start.
bool start_detached(const std::vector<std::string>& argv, std::string& problem);

// The Debian package of the program that shows help and start pages, which
// the set-up installs for the desktop's opener to use.
inline constexpr const char* PAGE_VIEWER_PACKAGE = "dillo";

// How long the desktop's opener is watched after it starts. Its failures
// come within this time; an opener still running then waits for the program
// it started, which shows the page.
inline constexpr int OPENER_WATCH_MS = 10000;

// Called once with the outcome of opening: an empty problem when the page
// was opened (the opener ended well or is still showing it), else the cause.
using OpenerWatch = std::function<void(const std::string& problem)>;

// Opens a file or URL with the desktop's opener (xdg-open), the path or URL
// as one argument, in a session of its own that outlives this program. A
// local file (a path or a file:// URL) that is missing is refused first. The
// opener gives its program a local page without its #anchor: a page whose
// anchor names one of its elements is handed over as a copy that begins at
// that element, in this user's private folder (see write_private_file). False
// with problem set when it did not start (no opener, a missing file). Else
// true, and the watch, when given, is called on a thread of its own once the
// opener ended or OPENER_WATCH_MS passed.
bool open_with_desktop(const std::string& path, std::string& problem, OpenerWatch watch = {});

// The cause of an opener's end that opened nothing, by the opener's exit
// codes, naming what to install where a program is missing; empty for an end
// that opened the page (exit code 0, or still running).
std::string opener_failure(const ProcessResult& end, const std::string& path);

// The local file a path or a file:// URL names (without its #anchor or
// query, %-escapes decoded); empty for a URL of another kind.
std::string local_file_of(const std::string& path_or_url);

// Writes contents into a new file that only this user may read (mode 0600)
// with a unique name: prefix, six random characters and suffix, in
// $XDG_RUNTIME_DIR when this user owns it and no one else may write in it,
// else in a folder of this user's own (mode 0700) under the system's
// temporary folder. Its path, or empty with problem set; with
// named set false when no name could be made, true when only the writing failed.
std::string write_private_file(const std::string& prefix, const std::string& suffix, const std::string& contents,
                               std::string& problem, bool* named = nullptr);

struct Mount {
    std::string folder;  // where it is mounted
    std::string type;    // its file system type, as the mount table gives it
};

// The mount table (/proc/self/mounts by default), in its order.
std::vector<Mount> read_mount_table(const std::string& path = "/proc/self/mounts");
// An optical disc's file system (iso9660, udf).
bool is_optical_mount(const Mount& mount);
// A file system on another machine (nfs, cifs, smb, sshfs and other fuse shares).
bool is_remote_mount(const Mount& mount);
// The mount that holds path (the longest folder that is a prefix of it), or null.
const Mount* mount_of(const std::vector<Mount>& mounts, const std::string& path);

}  // namespace platform
