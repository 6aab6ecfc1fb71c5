// A project: several C files and libraries built into one program or one
// library, kept in a project file (.zek) of tagged records. The model knows
// nothing of windows; the frame and the Project dialog drive it.
//
// The file is written only when the project is known to be whole: after a
// good load, for a new file, or after the Project dialog's OK (confirm). A
// project whose load failed is never written, so a truncated or corrupt file
// stays as it was. Writing goes through a temporary file beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr std::uint32_t PROJECT_PROGRAM = 1;  // the output is an assembly file
inline constexpr std::uint32_t PROJECT_LIBRARY = 2;  // the output is a library file
// The newest project file format this program reads and the one it writes.
inline constexpr std::uint32_t PROJECT_FORMAT_VERSION = 1;
// A load fails once a record is read after this many others (at most 513
// records may precede the end marker).
inline constexpr int PROJECT_RECORDS_BEFORE_LIMIT = 512;
// The longest path a project file holds.
inline constexpr std::size_t PROJECT_PATH_MAX = 255;
// The record of the project's chip: a text record of a kind that a reader
// which knows only the source, output and type records passes over, so the
// file stays readable by it.
inline constexpr std::uint32_t PROJECT_CHIP_RECORD = 7;
// The longest chip name the record holds.
inline constexpr std::size_t PROJECT_CHIP_NAME_MAX = 40;

// The project file's path for a name: kept when it ends in ".Zek" (any case),
// else the extension of at most three characters after a dot among the last
// four characters is replaced, else ".Zek" is appended (p and p.x give p.Zek,
// p.abcd gives p.abcd.Zek).
std::string project_file_path(const std::string& path);
// The output of a program project: the project path without its last three
// characters and "ASM" (PIC family) or "SCN" (SX family).
std::string project_output_name(const std::string& project_path, bool sx_family);
// The frame's title while the project is open: "Zek IDE   " and the file's name.
std::string project_frame_title(const std::string& project_path);

class CProject {
public:
    // sx_family: the environment's chip is an SX (the default output is
    // then an .SCN file, else an .ASM file).
    CProject(const std::string& path, bool sx_family);
    // Saves the project when it may be saved (see confirm).
    virtual ~CProject();
    CProject(const CProject&) = delete;
    CProject& operator=(const CProject&) = delete;

    const std::string& project_path() const { return m_path; }
    const std::string& output_name() const { return m_output_name; }
    std::uint32_t type_code() const { return m_type; }
    const std::vector<std::string>& sources() const { return m_sources; }
    // The chip the project is built for (the catalogue's name), kept in its
    // file; empty for a file made before projects kept their chip.
    const std::string& chip_name() const { return m_chip; }
    // False for a name longer than PROJECT_CHIP_NAME_MAX (nothing changes then).
    bool set_chip_name(const std::string& name);

    // False for a name longer than PROJECT_PATH_MAX (nothing changes then).
    bool set_output_name(const std::string& name);
    void set_project_type(std::uint32_t type) { m_type = type; }

    // Whether a source equals path without regard to case.
    bool find_project_file(const std::string& path) const;
    // Appends path (duplicates are kept); false for a path longer than
    // PROJECT_PATH_MAX, which is not added.
    bool add_project_file(const std::string& path);
    void remove_project_file(std::size_t index);

    // The project file's bytes as save_project writes them.
    std::string project_file_bytes() const;
    // Writes the file: true, or false after "Can not open project file <path>".
    bool save_project();
    // Reads the file into this project: true, or false after the message of
    // the failure (none for a short or corrupt record, or too many records).
    // After a failure the project is never written.
    bool load_project();

    // The project is whole and may be written: a new file, or the Project
    // dialog's OK.
    void confirm() { m_may_save = true; }
    bool may_save() const { return m_may_save; }

private:
    std::vector<std::string> m_sources;
    std::string m_path;
    std::string m_output_name;
    std::uint32_t m_type = PROJECT_PROGRAM;
    std::string m_chip;
    bool m_may_save = false;
};

// Open Project's step for a path the user confirmed: a file that does not
// exist is created (the project is new and written at once), one that exists
// is loaded. The project is returned whether or not the load succeeded.
std::unique_ptr<CProject> open_project_file(const std::string& path, bool sx_family);
