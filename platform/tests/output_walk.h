// Walks every file a program writes through what platform/file.h promises of
// each output: a file its owner made read-only is refused and kept, a private
// file stays private, a file the run reads is never written, a link planted
// at the name is never followed (nor one that leads nowhere), a link the
// user made at his own file is written through, and a file size limit makes
// the run fail with the old files whole, or succeed with whole new ones.
//
// The outputs are not listed by hand: a first run over a fresh folder finds
// them (every file it made or replaced there), so a file a program starts to
// write is walked from then on without a line of this test changing.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zek_test {

// How a run of a program ended.
struct RoadEnd {
    bool succeeded = false;
    std::string said;  // what it reported (standard output and error, or its message boxes)
};

// One way a program writes its files: the inputs it is given, the run, and
// what the test needs to know of its outputs.
struct OutputRoad {
    std::string name;
    // Puts the inputs and the settings the run starts from into the empty folder.
    std::function<void(const std::string& folder)> seed;
    // Runs the program over the folder. Every file it writes lies in the folder.
    std::function<RoadEnd(const std::string& folder)> run;
    // Makes the output (a path below the folder) one of the files the run
    // reads, as a user could (a source that includes it); false when the run
    // reads no file that a user could name so.
    std::function<bool(const std::string& folder, const std::string& output)> make_input;
    // The user's own file (a document, a settings file): a link the user made
    // at its name is written through. A file the program makes from its
    // inputs is never written through a link.
    std::function<bool(const std::string& output)> users_file;
    // A failed run removes the output, so that no earlier run's file passes
    // for its own (unless its owner made it read-only): after a failure it
    // may be missing instead of old.
    std::function<bool(const std::string& output)> removed_on_failure;
    // A file that others must not change (File::keep_from_others): one
    // replaced under its own name keeps only its owner's permissions.
    std::function<bool(const std::string& output)> kept_from_others;
    // The run's report (an error file): a failed run leaves its own report
    // there, whole, in place of the old one.
    std::function<bool(const std::string& output)> report;
    // The output's text with what differs from run to run (a date, a
    // temporary folder's name) taken out; the text itself when null.
    std::function<std::string(const std::string& output, const std::string& text)> comparable;
};

namespace output_walk {

namespace fs = std::filesystem;

struct Entry {
    bool link = false;
    std::string text;  // a file's content, a link's target
    unsigned mode = 0;
    std::uint64_t inode = 0;
    std::int64_t changed_ns = 0;
};
using Snapshot = std::map<std::string, Entry>;  // by path below the folder

inline std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline Snapshot snapshot(const std::string& folder) {
    Snapshot files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string path = it->path().string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        Entry e;
        e.link = S_ISLNK(st.st_mode);
        e.text = e.link ? fs::read_symlink(path, ec).string() : read(path);
        e.mode = st.st_mode & 07777;
        e.inode = st.st_ino;
        e.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        files[fs::relative(path, folder).string()] = e;
    }
    return files;
}

// The names a save gives its temporaries: none may be left after a run.
inline std::vector<std::string> temporaries(const Snapshot& files) {
    static const std::regex temporary(R"((^|.*/)\.[^/]+\.[0-9a-z]{8}\.tmp$)");
    std::vector<std::string> left;
    for (const auto& [name, entry] : files)
        if (std::regex_match(name, temporary)) left.push_back(name);
    return left;
}

inline void empty_folder(const std::string& folder) {
    std::error_code ec;
    // A folder a case made read-only must be writable to be emptied.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);
}

inline unsigned mode_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

inline bool is_link(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

inline bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Lowers this process's file size limit, which the programs it starts
// inherit; this process ignores SIGXFSZ meanwhile (its children get the
// default back).
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = m_old;
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    sighandler_t m_handler = nullptr;
};

// What stands where a file's old version is needed: its text before the
// first run, or one no run writes.
inline std::string old_text(const Snapshot& seeded, const std::string& output) {
    const auto found = seeded.find(output);
    return found != seeded.end() && !found->second.link ? found->second.text : "old " + output + "\n";
}

}  // namespace output_walk

// Runs the road over a fresh folder to find its outputs, then walks each of
// them through every case. folder is an empty folder of the test's. A road
// whose runs are slow is walked in parts, one a test: part p of n walks the
// outputs whose place in the sorted list leaves p over when divided by n,
// and part 0 the file size limits over all of them.
inline void walk_outputs(const OutputRoad& road, const std::string& folder, std::size_t part = 0,
                         std::size_t parts = 1) {
    using namespace output_walk;
    const auto users_file = [&](const std::string& o) { return road.users_file && road.users_file(o); };
    const auto removable = [&](const std::string& o) { return road.removed_on_failure && road.removed_on_failure(o); };
    const auto is_report = [&](const std::string& o) { return road.report && road.report(o); };
    const auto replaced_mode = [&](const std::string& o, unsigned mode) {
        return road.kept_from_others && road.kept_from_others(o) ? mode & 0700u : mode;
    };
    // Whether the file at path holds the text (the old file, or the first
    // run's): said with the sizes, as the texts may be long and binary.
    const auto holds = [&](const std::string& output, const std::string& path, const std::string& text) {
        const std::string now = read(path);
        const bool same = road.comparable ? road.comparable(output, now) == road.comparable(output, text) : now == text;
        if (same) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << path << " holds " << now.size() << " bytes, not the " << text.size() << " expected";
    };
    const auto fresh = [&] {
        empty_folder(folder);
        road.seed(folder);
    };
    const auto no_temporaries_left = [&](const std::string& when) {
        const std::vector<std::string> left = temporaries(snapshot(folder));
        EXPECT_TRUE(left.empty()) << when << ": a temporary is left: " << left.front();
    };
    const auto run = [&](const std::string& when) {
        const RoadEnd end = road.run(folder);
        no_temporaries_left(when);
        // A failure is said: a run that fails without a word passes for whole.
        if (!end.succeeded) {
            EXPECT_FALSE(end.said.empty()) << when << ": failed without saying why";
        }
        return end;
    };

    // The first run finds the outputs: the files it made or replaced.
    fresh();
    const Snapshot seeded = snapshot(folder);
    const RoadEnd first = run("first run");
    ASSERT_TRUE(first.succeeded) << road.name << ": " << first.said;
    const Snapshot written = snapshot(folder);
    std::vector<std::string> outputs;
    for (const auto& [name, entry] : written) {
        const auto before = seeded.find(name);
        if (!entry.link && (before == seeded.end() || before->second.inode != entry.inode ||
                            before->second.changed_ns != entry.changed_ns || before->second.text != entry.text))
            outputs.push_back(name);
    }
    ASSERT_FALSE(outputs.empty()) << road.name << " wrote no file";
    std::string listed;
    for (const std::string& o : outputs) listed += " " + o;
    SCOPED_TRACE(road.name + " writes" + listed);

    for (std::size_t index = part; index < outputs.size(); index += parts) {
        const std::string& output = outputs[index];
        SCOPED_TRACE(output);
        const std::string path = folder + "/" + output;
        const std::string whole = written.at(output).text;
        const std::string old = old_text(seeded, output);

        // A file its owner made read-only: refused, kept as it was, and the
        // run fails (also as root, who could write it).
        fresh();
        write(path, old);
        ::chmod(path.c_str(), 0444);
        RoadEnd end = run("read-only");
        EXPECT_FALSE(end.succeeded) << "read-only: the run passed for whole: " << end.said;
        EXPECT_TRUE(holds(output, path, old)) << "read-only";
        EXPECT_EQ(mode_of(path), 0444u) << "read-only";

        // A private file: replaced whole, and still private.
        fresh();
        write(path, old);
        ::chmod(path.c_str(), 0600);
        end = run("private");
        EXPECT_TRUE(end.succeeded) << "private: " << end.said;
        EXPECT_TRUE(holds(output, path, whole)) << "private";
        EXPECT_EQ(mode_of(path), 0600u) << "private";

        // A file the run reads: refused before it is written.
        fresh();
        write(path, "");
        if (road.make_input && road.make_input(folder, output)) {
            const std::string input = read(path);
            end = run("input");
            EXPECT_FALSE(end.succeeded) << "input: the run wrote over a file it reads: " << end.said;
            EXPECT_EQ(read(path), input) << "input";
        }

        // A link planted at the name: never followed. Only root can plant a
        // link of another user's, which is what a link at the user's own file
        // must be to count as planted.
        const bool can_plant = ::geteuid() == 0 || !users_file(output);
        if (can_plant) {
            fresh();
            const std::string victim = folder + "/planted-victim";
            write(victim, "victim\n");
            ::unlink(path.c_str());
            fs::create_directories(fs::path(path).parent_path());
            ::symlink(victim.c_str(), path.c_str());
            if (::geteuid() == 0) ::lchown(path.c_str(), 65534, 65534);
            end = run("planted link");
            EXPECT_EQ(read(victim), "victim\n") << "planted link: written through";
            // (A document opened by the link was read from the victim: its
            // text is the victim's, saved under the name.)
            if (end.succeeded) {
                EXPECT_FALSE(is_link(path)) << "planted link";
                if (!users_file(output)) {
                    EXPECT_TRUE(holds(output, path, whole)) << "planted link";
                }
            }
        }

        // A link to nothing: no file is made where it points.
        fresh();
        const std::string nowhere = folder + "/nowhere/made";
        fs::create_directories(folder + "/nowhere");
        ::unlink(path.c_str());
        fs::create_directories(fs::path(path).parent_path());
        ::symlink(nowhere.c_str(), path.c_str());
        end = run("link to nothing");
        EXPECT_FALSE(exists(nowhere)) << "link to nothing: a file was made where it points";
        if (end.succeeded && !users_file(output)) {
            EXPECT_TRUE(holds(output, path, whole)) << "link to nothing";
        }

        // A link the user made to a file of his: his own file is saved to the
        // file the link names; a file the program makes replaces the link.
        fresh();
        const std::string real = folder + "/kept elsewhere/" + fs::path(output).filename().string();
        write(real, old);
        ::chmod(real.c_str(), 0640);
        ::unlink(path.c_str());
        fs::create_directories(fs::path(path).parent_path());
        ::symlink(real.c_str(), path.c_str());
        end = run("user's link");
        EXPECT_TRUE(end.succeeded) << "user's link: " << end.said;
        if (users_file(output)) {
            EXPECT_TRUE(is_link(path)) << "user's link: the link is gone";
            EXPECT_TRUE(holds(output, real, whole)) << "user's link: not saved through it";
            EXPECT_EQ(mode_of(real), 0640u) << "user's link";
        } else {
            EXPECT_FALSE(is_link(path)) << "user's link at an output";
            EXPECT_TRUE(holds(output, real, old)) << "user's link at an output: written through";
            EXPECT_TRUE(holds(output, path, whole)) << "user's link at an output";
        }
    }

    // File size limits, from nothing at all to just below the largest
    // output: the run fails, with every old file whole (or, where a failed
    // run removes its outputs, gone), or it succeeds with whole new ones. The
    // old files keep their mode either way.
    std::uint64_t largest = 0;
    for (const std::string& output : outputs)
        largest = std::max<std::uint64_t>(largest, written.at(output).text.size());
    std::set<std::uint64_t> limits{1, 512, 4096, largest > 1 ? largest - 1 : 1};
    if (part != 0) limits.clear();
    for (const std::uint64_t limit : limits) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        fresh();
        for (const std::string& output : outputs) {
            write(folder + "/" + output, old_text(seeded, output));
            ::chmod((folder + "/" + output).c_str(), 0640);
        }
        RoadEnd end;
        {
            const FileSizeLimit lowered(limit);
            end = road.run(folder);
        }
        no_temporaries_left("file size limit");
        if (!end.succeeded) {
            EXPECT_FALSE(end.said.empty()) << "failed without saying why";
        }
        for (const std::string& output : outputs) {
            SCOPED_TRACE(output);
            const std::string path = folder + "/" + output;
            const std::string old = old_text(seeded, output);
            if (end.succeeded) {
                EXPECT_TRUE(holds(output, path, written.at(output).text)) << "the run passed a file off as whole";
                EXPECT_EQ(mode_of(path), replaced_mode(output, 0640u));
            } else if (exists(path)) {
                EXPECT_TRUE(holds(output, path, old) || holds(output, path, written.at(output).text) ||
                            is_report(output))
                    << "neither the old file nor a whole new one";
                EXPECT_EQ(mode_of(path), 0640u);
            } else {
                EXPECT_TRUE(removable(output)) << "the old file is gone";
            }
        }
    }
}

}  // namespace zek_test
