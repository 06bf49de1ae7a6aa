#pragma once
// Runs a scope as one of the two programs: IsCoopProgram() answers `coop` until the scope ends,
// then the program's own answer (or the enclosing scope's) comes back.

#include "source/system/program.h"

namespace shooter_test {

class ScopedCoopProgram {
public:
    explicit ScopedCoopProgram(bool coop) : m_previous(g_coopProgramOverride) { g_coopProgramOverride = coop ? 1 : 0; }
    ~ScopedCoopProgram() { g_coopProgramOverride = m_previous; }
    ScopedCoopProgram(const ScopedCoopProgram&) = delete;
    ScopedCoopProgram& operator=(const ScopedCoopProgram&) = delete;

private:
    int m_previous;
};

} // namespace shooter_test
