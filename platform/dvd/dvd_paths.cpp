// Case-insensitive lookup of disc names in a host directory.
#include "platform/dvd/dvd_paths.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace platform {
namespace {

constexpr size_t kMaxPathLength = 1024; // the console's longest path is far shorter
constexpr size_t kMaxComponents = 64;

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equal_folded(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// The entries of `dir` that name `want`: the exact name first, then the other case-folded matches
// in byte order.
std::vector<std::string> candidates(const std::string& dir, const std::string& want) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (equal_folded(name, want)) names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        if ((a == want) != (b == want)) return a == want;
        return a < b;
    });
    return names;
}

// Walks `parts[index..]` below `dir`; where names differ only in case, each is tried in turn.
bool walk(const std::string& dir, const std::vector<std::string>& parts, size_t index,
          std::string* hostPath) {
    bool last = index + 1 == parts.size();
    for (const std::string& name : candidates(dir, parts[index])) {
        std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (last) {
            if (!S_ISREG(st.st_mode)) continue;
            *hostPath = path;
            return true;
        }
        if (S_ISDIR(st.st_mode) && walk(path, parts, index + 1, hostPath)) return true;
    }
    return false;
}

} // namespace

bool resolve_disc_path(const std::string& root, const char* path, std::string* hostPath) {
    if (!path) return false;
    size_t length = strnlen(path, kMaxPathLength + 1);
    if (length == 0 || length > kMaxPathLength) return false;

    std::vector<std::string> parts;
    const char* p = path;
    const char* end = path + length;
    while (p < end) {
        const char* slash = static_cast<const char*>(memchr(p, '/', size_t(end - p)));
        const char* stop = slash ? slash : end;
        if (stop > p) {
            std::string part(p, stop);
            if (part == "." || part == "..") return false;
            parts.push_back(std::move(part));
            if (parts.size() > kMaxComponents) return false;
        }
        p = stop + 1;
    }
    if (parts.empty()) return false;

    return walk(root, parts, 0, hostPath);
}

} // namespace platform
