// Stores and reads the main road's shared runs.
#include "tests/mainroad/road_run.h"

#include "tests/mainroad/file_bytes.h"

#include "tests/support/test_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace mainroad_test {
namespace {

// Maker and reader both get the folder from here, so they agree on where a run lies: "shooter"
// with GxSync gives mainroad-runs/shooter-gxsync under the build folder.
std::string road_run_dir(const std::string& program, RoadKind kind) {
    const char* suffix = kind == RoadKind::Logged ? "-logged" : kind == RoadKind::GxSync ? "-gxsync" : "-level";
    return std::string(shooter_test::BinaryDir()) + "/mainroad-runs/" + program + suffix;
}

bool road_write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing flushes what is still buffered, so the result below also covers a write that fails
    // only at the end.
    out.close();
    return bool(out);
}

bool road_read_file(const std::string& path, std::string* text) {
    return ReadFileBytes(path, text);
}

// Modification time in nanoseconds, or -1 when the file is missing.
long long road_mtime(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    // Whole nanoseconds keep two files written within the same second in order: 2 s and 5 ns
    // become 2000000005.
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

} // namespace

bool MakeRoadRun(const std::string& program, RoadKind kind, RoadRun* out, std::string* error) {
    const std::string bin = shooter_test::BinaryDir();
    const std::string dir = road_run_dir(program, kind);
    // Clearing the folder also removes the old marker and frames, so a run that breaks off cannot
    // pass for the previous one.
    if (std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()) != 0) {
        *error = "cannot make " + dir;
        return false;
    }
    // Every kind plays the shared way into level 1_1 and leaves the pad idle there.
    const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/start.input";
    out->frames = dir + "/frames";
    const int frames = kind == RoadKind::Level ? kLevelRunFrames : kRoadFrames;
    std::vector<std::string> args = {"--disc", bin + "/disc", "--headless", "--clock", "virtual", "--input", input};
    args.insert(args.end(), {"--frames", std::to_string(frames), "--cards", dir + "/cards", "--dump-frames",
                             out->frames});
    args.push_back(kind == RoadKind::GxSync ? "--gx-sync" : "--log");
    // A run that fails or times out is stored like any other and still returns true; callers check
    // its status and timedOut themselves.
    out->run = RunProgram(bin + "/" + program, args, kRoadLimitSeconds);

    std::ostringstream exit;
    // ReadRoadRun scans these three numbers in this order: status 0, no timeout and 51200
    // kilobytes are stored as "0 0 51200".
    exit << out->run.status << ' ' << (out->run.timedOut ? 1 : 0) << ' ' << out->run.peakKilobytes << '\n';
    // The marker comes last: a run cut short leaves none, and the next reader makes it anew.
    if (!road_write_file(dir + "/output.txt", out->run.output) || !road_write_file(dir + "/exit.txt", exit.str()) ||
        !road_write_file(dir + "/complete", "")) {
        *error = "cannot store the run in " + dir + ": " + strerror(errno);
        return false;
    }
    return true;
}

bool ReadRoadRun(const std::string& program, RoadKind kind, RoadRun* out, std::string* error) {
    const std::string dir = road_run_dir(program, kind);
    const long long made = road_mtime(dir + "/complete");
    // A missing marker has time -1 and forces a new run, as does a marker older than the program;
    // equal times count as current.
    if (made < 0 || made < road_mtime(std::string(shooter_test::BinaryDir()) + "/" + program))
        return MakeRoadRun(program, kind, out, error);
    std::string exit;
    *out = RoadRun{};
    out->frames = dir + "/frames";
    // The %d conversion needs an int to write to, so the flag is read here and turned into a bool
    // afterwards.
    int timedOut = 0;
    if (!road_read_file(dir + "/output.txt", &out->run.output) || !road_read_file(dir + "/exit.txt", &exit) ||
        std::sscanf(exit.c_str(), "%d %d %ld", &out->run.status, &timedOut, &out->run.peakKilobytes) != 3) {
        *error = "the run stored in " + dir + " cannot be read";
        // The marker stays in place, so later reads fail too until the run is made again.
        return false;
    }
    out->run.timedOut = timedOut != 0;
    return true;
}

} // namespace mainroad_test
