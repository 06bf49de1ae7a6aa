// A built disc copied with one level's files passed through a hook (hooked_disc.h).

#include "tests/mainroad/hooked_disc.h"

#include "tests/mainroad/file_bytes.h"

#include "tests/support/test_paths.h"
#include "tools/level/sample_disc.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <set>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace mainroad_test {

namespace fs = std::filesystem;

namespace {

bool ReadBytes(const fs::path& path, std::vector<uint8_t>* bytes) {
    return ReadFileBytes(path.string(), bytes);
}

// A level as written without a hook, once per program and level: each path with its bytes, and
// whether the build's disc holds those bytes (a file that a later part of the writer replaces is
// left alone).
struct PlainLevel {
    // Keyed by the path `write_sample_level` returns, relative to the folder it wrote into. The
    // same path is looked up under the disc.
    std::map<std::string, std::vector<uint8_t>> files;
    std::set<std::string> replacedLater;
    // Empty when the level was written and read in full. Otherwise `files` may hold only part of
    // the level and must not be used.
    std::string error;
};

// The cache is keyed by level name alone, so every call must pass the same `disc`. The returned
// reference outlives the lock because a `std::map` never moves its elements.
const PlainLevel& Plain(const fs::path& disc, const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, PlainLevel> levels;
    // Held while the level is written too, so a second thread asking for it waits for the finished
    // entry instead of seeing a half-filled one.
    std::lock_guard<std::mutex> lock(mutex);
    if (const auto it = levels.find(name); it != levels.end()) return it->second;
    // The entry exists before the work starts, so a failure is kept as well: later calls for this
    // level get the same error without another try.
    PlainLevel& plain = levels[name];
    char scratch[] = "/tmp/plain-level-XXXXXX";
    if (!mkdtemp(scratch)) {
        plain.error = "no scratch folder";
        return plain;
    }
    try {
        for (const std::string& path : tools::level::write_sample_level(scratch, name)) {
            std::vector<uint8_t>& bytes = plain.files[path];
            std::vector<uint8_t> built;
            if (!ReadBytes(fs::path(scratch) / path, &bytes) || !ReadBytes(disc / path, &built)) {
                plain.error = "cannot read " + path + " (is the sample disc built?)";
                // Leaves the loop, not the function, so that the scratch folder is still removed
                // below.
                break;
            }
            if (built != bytes) plain.replacedLater.insert(path);
        }
    } catch (const std::exception& e) {
        plain.error = e.what();
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return plain;
}

} // namespace

bool WriteHookedDisc(const std::string& dir, const tools::level::LevelFileHook& hook, std::string* error) {
    return WriteHookedDisc(dir, "1_1", hook, error);
}

// On failure `dir` may be left partly filled; only the level's working folder is removed.
bool WriteHookedDisc(const std::string& dir, const std::string& levelName, const tools::level::LevelFileHook& hook,
                     std::string* error) {
    const fs::path disc = fs::path(shooter_test::BinaryDir()) / "disc";
    if (!fs::is_directory(disc)) {
        *error = disc.string() + " is not built";
        return false;
    }
    const PlainLevel& plain = Plain(disc, levelName);
    if (!plain.error.empty()) {
        *error = plain.error;
        return false;
    }
    // A sibling of `dir`, so the renames below stay within one file system.
    const fs::path level = fs::path(dir + ".level");
    std::error_code ec;
    try {
        // The level through the hook, beside the copy; what differs from the plain level goes in.
        std::set<std::string> changed;
        for (const std::string& path : tools::level::write_sample_level(level, levelName, hook)) {
            std::vector<uint8_t> bytes;
            if (!ReadBytes(level / path, &bytes))
                throw std::runtime_error("cannot read " + (level / path).string());
            const auto it = plain.files.find(path);
            // The built disc holds other bytes here even without a hook, so a difference says
            // nothing about the hook. The disc's own file is linked, and a hook's change to such a
            // path does not reach the copy.
            if (plain.replacedLater.count(path)) continue;
            if (it == plain.files.end() || it->second != bytes) changed.insert(path);
        }
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(disc)) {
            const fs::path relative = entry.path().lexically_relative(disc);
            const fs::path target = fs::path(dir) / relative;
            if (entry.is_directory()) {
                fs::create_directories(target);
                continue;
            }
            // The iterator does not visit `disc` itself, so for a file at its top level this is
            // what makes sure `dir` exists.
            fs::create_directories(target.parent_path());
            if (changed.count(relative.generic_string())) {
                // Moved in place of a link: writing through a hard link would change the build's
                // disc as well.
                fs::rename(level / relative, target);
            } else if (link(entry.path().c_str(), target.c_str()) != 0) {
                fs::copy_file(entry.path(), target);
            }
        }
        // A file the hook made that the built disc does not have (none today, but keep it).
        for (const std::string& path : changed)
            if (!fs::exists(fs::path(dir) / path)) {
                // Changed files the disc also has were moved in the loop above and exist by now.
                // What remains is new, and its folder may be new too.
                fs::create_directories((fs::path(dir) / path).parent_path());
                fs::rename(level / path, fs::path(dir) / path);
            }
    } catch (const std::exception& e) {
        *error = e.what();
        fs::remove_all(level, ec);
        return false;
    }
    fs::remove_all(level, ec);
    return true;
}

// `file` must be spelled as `generic_string` gives it, with forward slashes and no leading "./",
// or the loop does not recognise it as the one to leave out.
bool WriteDiscWithFileCut(const std::string& dir, const std::string& file, std::string* error) {
    const fs::path disc = fs::path(shooter_test::BinaryDir()) / "disc";
    std::vector<uint8_t> bytes;
    if (!ReadBytes(disc / file, &bytes)) {
        *error = "cannot read " + (disc / file).string() + " (is the sample disc built?)";
        return false;
    }
    try {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(disc)) {
            const fs::path relative = entry.path().lexically_relative(disc);
            const fs::path target = fs::path(dir) / relative;
            if (entry.is_directory()) {
                fs::create_directories(target);
            } else if (relative.generic_string() != file) {
                fs::create_directories(target.parent_path());
                if (link(entry.path().c_str(), target.c_str()) != 0) fs::copy_file(entry.path(), target);
            }
        }
        // Rounds down: 7 bytes become 3, and a file of one byte becomes empty.
        bytes.resize(bytes.size() / 2);
        // The loop made no link for this path, so this creates a separate file and the build's
        // disc keeps its full one.
        std::ofstream out(fs::path(dir) / file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + (fs::path(dir) / file).string());
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
    return true;
}

} // namespace mainroad_test
