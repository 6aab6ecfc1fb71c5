// Plain file access for the rest of the system: one open file with read, write
// and seek, and the few whole-file operations the programs need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class File {
public:
    enum class Mode {
        Read,       // existing file, read only
        ReadWrite,  // existing file, read and write, nothing truncated
        // Write only, saving the user's own file (a document, a settings
        // file): the data go to a temporary in the same folder that replaces
        // the file when close() succeeds; after a failed write or open, the
        // old file stays whole. A file its owner made read-only is refused.
        // A name that is a link the user made (one of his own, or of the
        // folder's owner) to an ordinary file saves that file, as editors do;
        // any other link is replaced by the saved file, never followed.
        // Temporaries that killed saves left in the folder go at the next
        // save there.
        Create,
        // As Create, for a file the programs make again from their inputs (an
        // assembly, a listing, a HEX or error file, a file made beside an
        // input): the same temporary and rename, so no half-written file is
        // ever under the name, without waiting for the disk, which a compile
        // run for every file of a make file would pay many times over. A link
        // at the name is replaced, never followed (one of the user's to a
        // device or a pipe, such as /dev/stdout, is written through).
        CreateOutput,
        Append,  // create when missing, every write goes to the end
    };
    enum class Whence { Begin, Current, End };

    // What a save in progress holds: where it writes and what the file
    // becomes once written (kept by the savers of this file).
    struct Saving {
        std::string temporary;  // empty: written in place
        std::string target;
        std::string folder;
        bool durable = true;        // flushed to the disk before the rename
        bool replaces = false;      // a file had the target's name when the save began
        unsigned mode = 0;          // the saved file's permissions, given once it is written
        bool rewrite = false;       // the target is an ordinary file that the save replaces
        bool through_link = false;  // the target was reached through the user's link at the name
        bool keeps_owner = false;   // the saved file takes the owner and group of the one it replaces
        unsigned owner = 0;
        unsigned group = 0;
    };

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens the file; is_open() tells whether that worked.
    bool open(const std::string& path, Mode mode);
    bool is_open() const { return m_fd >= 0; }
    // False when the file was not open, a write failed or the data could not
    // be put under the name (a file opened to Create is then left as it was).
    bool close();

    // For a file that others must not change (one that holds command lines
    // the program runs), called once it is open to Create: made new, the
    // file gets mode 0600; one rewritten under its own name keeps only its
    // owner's permissions. A file the user's link leads to keeps its mode,
    // as the user gave it. The mode is set on the saved file itself, never
    // by its name.
    void keep_from_others();

    // Number of bytes read or written (a short count at the end of a file or on
    // a failure), or -1 when the file is not open or the call failed at once.
    std::int64_t read(void* buffer, std::size_t count);
    std::int64_t write(const void* buffer, std::size_t count);
    // New position, or -1.
    std::int64_t seek(std::int64_t offset, Whence whence);
    std::int64_t tell();
    // Size in bytes, or -1.
    std::int64_t size();

private:
    friend std::string create_save_temporary(const std::string& path);
    friend bool replace_with_temporary(const std::string& temporary, const std::string& path);
    friend void discard_save_temporary(const std::string& temporary);
    static int open_save(const std::string& path, Saving& saving, bool follow_users_link);
    static bool finish_save(int fd, const Saving& saving, bool ok);

    int m_fd = -1;
    bool m_failed = false;
    Saving m_saving;
};

// The system's reason for the last open, write or save of a File (or of the
// whole-file writers below) that failed on this thread ("No space left on
// device"); empty when none has failed.
std::string last_file_problem();

bool file_exists(const std::string& path);  // exists and is not a folder
bool folder_exists(const std::string& path);
// Anything at all stands under the name: a file, a folder, a device, a link
// (also one that leads nowhere).
bool name_taken(const std::string& path);
// Exists and is an ordinary file (through links): no folder, device or pipe.
bool regular_file_exists(const std::string& path);
// Removes an ordinary file; true when nothing of that name is left. Anything
// else of that name (a device, a pipe, a folder, a link) is never removed,
// nor a file its owner made read-only: false.
bool remove_file(const std::string& path);
// True when both paths exist and name the same file (links included).
bool same_file(const std::string& a, const std::string& b);
// True when the two paths are one name, whether or not it exists: made
// absolute, with "." and ".." steps and repeated '/' taken out.
bool same_path(const std::string& a, const std::string& b);
// True when a file that is written under output would replace input: the same
// name, or the same existing file under another name. A program refuses such
// an output before it writes anything.
bool output_is_input(const std::string& output, const std::string& input);
// When the file was last written, in whole seconds since the epoch; false when
// it does not exist or is a folder.
bool file_write_time(const std::string& path, std::int64_t& seconds);
// What tells one file under a name from another put there later: a save
// makes a new file, so a name whose identity changed was written since.
struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the file under the name (through links); exists is false
// when there is none.
FileIdentity file_identity(const std::string& path);
// Reads a whole file; false when it cannot be opened or read.
bool read_whole_file(const std::string& path, std::string& out);

// What read_regular_file found.
enum class ReadResult {
    Ok,
    Missing,     // nothing of that name
    NotRegular,  // a folder, a device, a pipe or a socket: never read
    TooLarge,    // more than the limit
    Failed,      // could not be opened or read
};
// Reads a whole file that is an ordinary file of at most max_bytes bytes. A
// device such as /dev/zero or a pipe is refused before a byte is read (and
// without waiting for a writer), so no input can make a reader run for ever.
ReadResult read_regular_file(const std::string& path, std::string& out, std::int64_t max_bytes);
// Saves a whole file (as File::Mode::Create does): through a new temporary
// beside it, flushed to the disk and renamed over it, so a failure or a crash
// never leaves a half-written file under the final name, and no link planted
// in the folder is followed.
bool write_whole_file(const std::string& path, const std::string& data);
// The same for a file that others must not change (File::keep_from_others).
bool write_private_file(const std::string& path, const std::string& data);
// The same for a file made again from the program's inputs (File::Mode::CreateOutput).
bool write_output_file(const std::string& path, const std::string& data);
// The same for such a file that others must not read or change (File::keep_from_others).
bool write_private_output_file(const std::string& path, const std::string& data);
// The same save for a file that another library writes by its name (a PDF
// printer, for one): a new, empty file beside path, created as a save's
// temporary is ("" when none can be made), which, once written,
// replace_with_temporary flushes to the disk and renames over path (the
// file the user's link at path leads to, as Create saves it). A failed
// replacement removes the temporary and leaves path as it was; one given up
// goes with discard_save_temporary.
std::string create_save_temporary(const std::string& path);
bool replace_with_temporary(const std::string& temporary, const std::string& path);
void discard_save_temporary(const std::string& temporary);
// The permissions a new file gets: 0666 less the process's umask.
unsigned default_file_mode();
// Holds an advisory lock (flock) on a file that is read, changed and written
// back, so that two processes saving one settings file one after the other
// each see what the other wrote. The file locked is the one a save (Create)
// rewrites: through a link the user made, else the name itself. It is made
// (empty) when missing, never through a link, and removed again when no save
// replaced it (one that failed leaves no file where there was none); a file
// replaced under the lock by a save is locked anew under its name. The wait is bounded: held() is
// false and problem() says why when the lock could not be had in time. A
// file that cannot be opened at all, or a link that a save would replace, is
// not locked (held() true): its save then fails, or replaces the link, and
// reports for itself.
class UpdateLock {
public:
    explicit UpdateLock(const std::string& path);
    ~UpdateLock();
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
    bool held() const { return m_problem.empty(); }
    const std::string& problem() const { return m_problem; }

private:
    int m_fd = -1;
    std::string m_problem;
    std::string m_path;   // the file locked
    bool m_made = false;  // made (empty) by the lock
};
// How long an UpdateLock waits for another process, in milliseconds.
void set_update_lock_wait(int milliseconds);
// A write past the process's file size limit (ulimit -f) then fails like
// any other failed write, so that the save removes its temporary and says so,
// instead of the process being killed by SIGXFSZ in the middle of it. Every
// File opened to write does this for itself.
void fail_writes_past_size_limit();
// Creates the folder and its parents; true when it exists afterwards.
bool make_folders(const std::string& path);
// The names (without the folder) of the ordinary files in the folder, links
// to ordinary files included, sorted by byte value; empty when the folder
// cannot be read.
std::vector<std::string> files_in_folder(const std::string& folder);
// A new, empty folder of this process under the system's temporary folder
// ($TMPDIR, else /tmp), its name beginning with prefix and naming this
// process; empty when it cannot be made. The folders of that prefix that
// processes which have ended left there (killed before they removed them)
// are removed first; those of processes still running stay.
std::string make_temporary_folder(const std::string& prefix);
// Removes a folder and everything in it; true when it is gone afterwards.
bool remove_folder_tree(const std::string& path);
// The path made absolute against the current folder (a path that already
// begins with '/' is returned as it is).
std::string absolute_path(const std::string& path);

}  // namespace platform
