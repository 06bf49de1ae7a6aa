#pragma once
// The match from power-on (docs/examples/match.input) cut short, for the runs that need only its
// start: the set-up screens and the first `frames` frames of the match, after which the script ends
// the run. The lines are the example's own, so the cut run plays exactly what the whole one plays up
// to there (the same frames and sound). Header only: the benchmarks use it too and pass the
// checkout's folder themselves.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace shooter_test {

inline std::string MatchScriptPath(const std::string& sourceDir) {
    return sourceDir + "/docs/examples/match.input";
}

// Writes to `path` match.input up to its wait for level 2_1 and the lines after it before frame
// `frames`, then `frames end`; includes are made absolute. False when the example cannot be read,
// has no such wait, or the file cannot be written.
inline bool WriteMatchStartScript(const std::string& sourceDir, int frames, const std::string& path) {
    std::ifstream in(MatchScriptPath(sourceDir));
    if (!in) return false;
    std::ostringstream out;
    std::string line;
    bool inMatch = false;
    while (std::getline(in, line)) {
        const std::string code = line.substr(0, line.find('#'));
        std::istringstream words(code);
        std::string first;
        words >> first;
        if (!inMatch) {
            if (first == "include") {
                std::string file;
                std::getline(words >> std::ws, file);
                out << "include " << sourceDir << "/docs/examples/" << file << "\n";
                continue;
            }
            out << line << "\n";
            if (first == "after" && code.find("level 2_1") != std::string::npos) inMatch = true;
            continue;
        }
        if (first.empty() || first == "after") {
            if (first == "after") break; // the match's end: not reached in a cut run
            continue;
        }
        if (std::atoi(first.c_str()) < frames) out << line << "\n";
    }
    if (!inMatch) return false;
    out << frames << " end\n";
    std::ofstream file(path);
    file << out.str();
    return bool(file.flush());
}

} // namespace shooter_test
