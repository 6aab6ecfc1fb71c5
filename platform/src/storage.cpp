// Reading and writing compound files with libgsf: the library that the
// platform layer loads on the first compound file (see storage_tree.cpp).
#include "platform/storage.h"

#include "platform/file.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// The compound file signature, the first eight bytes of every such file.
constexpr unsigned char SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Longest element name a compound file directory entry holds.
constexpr std::size_t MAX_ELEMENT_NAME = 31;

// Deeper storages than this are refused when reading: no flowchart nests, and
// a crafted file must not run the reader out of stack.
constexpr int MAX_DEPTH = 32;

// Owns one GObject reference.
template <typename T>
struct GRef {
    // Null means nothing is owned. The destructor then does nothing, so a failed libgsf call can
    // be wrapped first and tested afterwards.
    T* p = nullptr;
    GRef() = default;
    explicit GRef(T* q) : p(q) {}
    ~GRef() {
        if (p) g_object_unref(p);
    }
    // A copy would drop the same reference twice.
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
};

// libgsf reports a damaged file with critical log lines as well as with its
// results; the results are what we go by, and the user gets our message, so
// those lines are not written to standard error.
void quiet_library_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// The handlers are process-wide, so they are installed once: the static initializer runs on the
// first call only, even when several threads arrive together. Load and save both call this before
// they touch libgsf.
void silence_library_log_once() {
    static const bool done = [] {
        for (const char* domain : {"libgsf", "libgsf:msole", "libgsf:utils"})
            g_log_set_handler(domain,
                              static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING |
                                                          G_LOG_LEVEL_MESSAGE | G_LOG_FLAG_FATAL |
                                                          G_LOG_FLAG_RECURSION),
                              quiet_library_log, nullptr);
        return true;
    }();
    (void)done;
}

// Takes over the error: the text is copied before the error is freed, so the caller's pointer must
// not be used afterwards. The fallback serves when there is no error or it has no message.
std::string take_message(GError* err, const char* fallback) {
    std::string text = err && err->message ? err->message : fallback;
    if (err) g_error_free(err);
    return text;
}


// Called before each child is created. The length counts bytes, not characters: 31 pass, 32 are
// refused, and a letter that takes two bytes in UTF-8 counts twice. The root has no name and is
// not checked.
void check_name(const std::string& path, const std::string& name) {
    bool bad = name.empty() || name.size() > MAX_ELEMENT_NAME || name.find_first_of("/\\:!") != std::string::npos;
    if (bad) throw StorageError("Cannot save " + path + ": \"" + name + "\" is not a valid stream or storage name.");
}

// ---- reading ----

void read_storage(const std::string& path, GsfInfile* in, Storage& into, int depth) {
    // The root is read at depth 0, so storages down to 32 levels below it are accepted and the
    // 33rd level throws.
    if (depth > MAX_DEPTH) throw StorageError("Cannot read " + path + ": its storages nest too deeply.");
    if (GSF_IS_INFILE_MSOLE(in)) {
        ClassId id;
        if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(in), id.bytes.data())) into.set_class_id(id);
    }
    int count = gsf_infile_num_children(in);
    for (int i = 0; i < count; ++i) {
        // A missing name is taken as the empty string, since a std::string cannot be built from
        // null.
        const char* raw_name = gsf_infile_name_by_index(in, i);
        std::string name = raw_name ? raw_name : "";
        // The reference is dropped at the end of each pass, and also when a throw or the nested
        // call leaves the loop early.
        GRef<GsfInput> child(gsf_infile_child_by_index(in, i));
        if (!child.p) throw StorageError("Cannot read " + path + ": element \"" + name + "\" is damaged.");
        // Being an infile does not settle it: libgsf reports a negative child count for an element
        // that cannot have children, which is a stream. An empty storage reports 0 and so stays a
        // storage.
        if (GSF_IS_INFILE(child.p) && gsf_infile_num_children(GSF_INFILE(child.p)) >= 0) {
            read_storage(path, GSF_INFILE(child.p), into.create_storage(name), depth + 1);
            continue;
        }
        gsf_off_t size = gsf_input_size(child.p);
        // Checked before the resize below, so that a damaged size cannot ask for a huge buffer or
        // turn into one when cast to an unsigned type.
        if (size < 0 || size > MAX_COMPOUND_FILE_BYTES)
            throw StorageError("Cannot read " + path + ": stream \"" + name + "\" is damaged.");
        // A repeated name replaces the earlier stream's content. The reference is used up within
        // this pass, because the next stream created may move the list's elements.
        std::string& bytes = into.create_stream(name);
        bytes.resize(static_cast<std::size_t>(size));
        // A null result means that the bytes could not all be read. An empty stream has nothing to
        // read and skips the call.
        if (size > 0 && !gsf_input_read(child.p, static_cast<size_t>(size), reinterpret_cast<guint8*>(bytes.data())))
            throw StorageError("Cannot read " + path + ": stream \"" + name + "\" is truncated.");
    }
}

// ---- writing ----

void write_storage(const std::string& path, GsfOutfile* out, const Storage& from) {
    // Streams go first, then the storages with their contents. FALSE in gsf_outfile_new_child asks
    // for a stream, TRUE further down for a storage.
    for (const auto& [name, bytes] : from.streams()) {
        check_name(path, name);
        GRef<GsfOutput> child(gsf_outfile_new_child(out, name.c_str(), FALSE));
        if (!child.p) throw StorageError("Cannot save " + path + ": stream \"" + name + "\" cannot be created.");
        // An empty stream skips the write but is still created and closed, so it exists in the
        // file.
        bool ok =
            bytes.empty() || gsf_output_write(child.p, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
        // The close stands left of && so that it runs even after a failed write; either failure
        // counts.
        ok = gsf_output_close(child.p) && ok;
        if (!ok) throw StorageError("Cannot save " + path + ": stream \"" + name + "\" cannot be written.");
    }
    for (const auto& [name, sub] : from.storages()) {
        check_name(path, name);
        GRef<GsfOutput> child(gsf_outfile_new_child(out, name.c_str(), TRUE));
        // The type is tested because the class id call and the nested write below both cast the
        // child.
        if (!child.p || !GSF_IS_OUTFILE_MSOLE(child.p))
            throw StorageError("Cannot save " + path + ": storage \"" + name + "\" cannot be created.");
        if (!sub->class_id().is_null())
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(child.p), sub->class_id().bytes.data());
        // The contents are written and their outputs closed before the storage itself is closed.
        write_storage(path, GSF_OUTFILE(child.p), *sub);
        if (!gsf_output_close(child.p))
            throw StorageError("Cannot save " + path + ": storage \"" + name + "\" cannot be written.");
    }
}

// ---- files ----

void load_compound_file_into(const std::string& path, Storage& root) {
    silence_library_log_once();
    std::string bytes;
    // Only Ok goes on; the other results become a message that names the path.
    switch (read_regular_file(path, bytes, MAX_COMPOUND_FILE_BYTES)) {
    case ReadResult::Ok: break;
    case ReadResult::Missing: throw StorageError("Cannot open " + path + ": the file does not exist.");
    case ReadResult::NotRegular: throw StorageError("Cannot open " + path + ": it is not an ordinary file.");
    case ReadResult::TooLarge: throw StorageError("Cannot open " + path + ": the file is too large.");
    case ReadResult::Failed: throw StorageError("Cannot open " + path + ": the file cannot be read.");
    }
    // The size is tested first because memcmp reads eight bytes: a file of five bytes is refused
    // here without looking past its end.
    if (bytes.size() < sizeof SIGNATURE || std::memcmp(bytes.data(), SIGNATURE, sizeof SIGNATURE) != 0)
        throw StorageError("Cannot open " + path + ": it is not a compound file.");
    // FALSE leaves the buffer with us: libgsf neither copies nor frees it. `bytes` is therefore
    // declared before the GRefs, which are released in reverse order while it still exists.
    GRef<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                              static_cast<gsf_off_t>(bytes.size()), FALSE));
    if (!input.p) throw StorageError("Cannot open " + path + ": out of memory.");
    GError* err = nullptr;
    GRef<GsfInfile> ole(gsf_infile_msole_new(input.p, &err));
    if (!ole.p) throw StorageError("Cannot open " + path + ": " + take_message(err, "not a valid compound file") + ".");
    // An error may be set even though a file came back; it is ours to free.
    if (err) g_error_free(err);
    // A throw from here leaves root partly filled.
    read_storage(path, ole.p, root, 0);
}

// Builds the whole compound file in memory and touches the disk only in the last step, so a bad
// name or a failed libgsf call leaves an existing file at the path as it was.
void save_compound_file_from(const std::string& path, const Storage& root) {
    silence_library_log_once();
    GRef<GsfOutput> memory(gsf_output_memory_new());
    if (!memory.p) throw StorageError("Cannot save " + path + ": out of memory.");
    {
        GRef<GsfOutfile> ole(gsf_outfile_msole_new(memory.p));
        if (!ole.p) throw StorageError("Cannot save " + path + ": the compound file cannot be started.");
        // A null class id is not passed on, here or for the storages below the root.
        if (!root.class_id().is_null())
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole.p), root.class_id().bytes.data());
        try {
            write_storage(path, ole.p, root);
        } catch (...) {
            // The unfinished file is closed before its reference goes. The result is ignored,
            // since the first error is the one to report.
            gsf_output_close(GSF_OUTPUT(ole.p));
            throw;
        }
        if (!gsf_output_close(GSF_OUTPUT(ole.p)))
            throw StorageError("Cannot save " + path + ": the compound file cannot be completed.");
    }
    // Closing the compound file closes the memory output under it too.
    if (!gsf_output_is_closed(memory.p)) gsf_output_close(memory.p);
    // The buffer belongs to the memory output, so it is copied below while `memory` still holds
    // its reference.
    const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.p));
    gsf_off_t size = gsf_output_size(memory.p);
    if (!data || size <= 0) throw StorageError("Cannot save " + path + ": the compound file is empty.");
    std::string bytes(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    if (!write_whole_file(path, bytes)) throw StorageError("Cannot save " + path + ": the file cannot be written.");
}

}  // namespace

}  // namespace platform

// The entries libzek_platform.so looks up when it loads this library, on the
// first compound file read or written.
extern "C" void zek_load_compound_file(const std::string& path, platform::Storage& root) {
    platform::load_compound_file_into(path, root);
}

// Found by its plain, unmangled name, and cast without any check of the signature: a change here
// must also be made to the alias and the entry name in storage_entries.h. StorageError passes
// through to the caller.
extern "C" void zek_save_compound_file(const std::string& path, const platform::Storage& root) {
    platform::save_compound_file_from(path, root);
}
