#pragma once
// A character's blob shadow on the ground (placeholder of the display subsystem): only the class
// set-up exists so far, counted for tests. Main thread.

class CCharacterShadow {
public:
    // Class set-up at start-up (the animated-object class calls it).
    static void InitClass() { ++s_initCount; }
    static inline int s_initCount = 0;
};
