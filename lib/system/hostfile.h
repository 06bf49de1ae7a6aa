#pragma once
// The development-host file service: files on a development host reached through the development
// kit's link. This program has no such host: every call returns -1 at once, so every host open fails
// and the file system then looks in the mounted archives. A working service put in its place must
// keep these shapes: open by name returning a descriptor or -1, seek returning the new position,
// read and write returning the bytes moved, close.

constexpr int PC_SEEK_SET = 0;
constexpr int PC_SEEK_CUR = 1;
constexpr int PC_SEEK_END = 2;

// Open flags of PCopen.
constexpr int PC_OPEN_READ = 0;
constexpr int PC_OPEN_WRITE = 1;
constexpr int PC_OPEN_READWRITE = 2;

int PCinit();
int PCopen(const char* name, int flags, int perms);
int PCcreat(const char* name, int perms);
int PClseek(int fd, int offset, int whence);
int PCread(int fd, void* buffer, int length);
int PCwrite(int fd, const void* buffer, int length);
int PCclose(int fd);
