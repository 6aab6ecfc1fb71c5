#include "compiler/frontend/library/library_file.h"

#include "compiler/support/binstream.h"
#include "platform/file.h"

namespace {
const char LIBRARY_MAGIC[3] = {'Z', 'e', 'k'};
}

bool write_library_header(const char* path) {
    platform::File file;
    if (!file.open(path, platform::File::Mode::Create)) return false;
    CBinStream stream(&file);
    if (stream.write_bytes(LIBRARY_MAGIC, sizeof LIBRARY_MAGIC) != sizeof LIBRARY_MAGIC) return false;
    CNumberRecord version(LIBRARY_FORMAT_VERSION);
    return version.write_to_stream(stream) != 0;
}

bool append_library_end_marker(const char* path) {
    platform::File file;
    if (!file.open(path, platform::File::Mode::ReadWrite)) return false;
    if (file.seek(0, platform::File::Whence::End) < 0) return false;
    CBinStream stream(&file);
    return stream.put_u32(CRecord::KIND_END) == 4;
}
