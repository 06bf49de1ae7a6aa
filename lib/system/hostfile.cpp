// The development-host file service of this program: there is no host, so every call fails.

#include "lib/system/hostfile.h"

int PCinit() {
    return -1;
}
int PCopen(const char*, int, int) {
    return -1;
}
int PCcreat(const char*, int) {
    return -1;
}
int PClseek(int, int, int) {
    return -1;
}
int PCread(int, void*, int) {
    return -1;
}
int PCwrite(int, const void*, int) {
    return -1;
}
int PCclose(int) {
    return -1;
}
