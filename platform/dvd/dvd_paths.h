#pragma once
// Name lookup on a disc directory: the disc's names are matched against the host directory without
// regard to ASCII letter case. Private to the disc; exposed for tests.

#include <string>

namespace platform {

// Resolves `path` ('/'-separated, a leading '/' allowed, empty components ignored) under `root`.
// Where host names differ only in case, the exact name is tried first, then the others in byte
// order, and the first that leads to a file wins. Fails for "." and ".." components, for names that are not
// regular files, and for paths longer than the disc allows. On success `hostPath` is the host file's path.
bool resolve_disc_path(const std::string& root, const char* path, std::string* hostPath);

} // namespace platform
