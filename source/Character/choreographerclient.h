#pragma once
// The character interface of the choreography layer as the game objects implement it (placeholder
// of the character layer): only the two operations the Lua bindings reach, a named value of the
// character and the evaluation of a Lua chunk. Main thread.

namespace Norv {
namespace Character {

class ChoreographerClient {
public:
    virtual ~ChoreographerClient() = default;
    // A named numeric value of the character (0 for a name it does not know).
    virtual float GetValue(const char* name) {
        (void)name;
        return 0.0f;
    }
    // Runs a Lua chunk for the character and answers the state number it chose (0 by default).
    virtual int EvaluateScript(const char* chunk, unsigned int length, const char* name) {
        (void)chunk;
        (void)length;
        (void)name;
        return 0;
    }
};

} // namespace Character
} // namespace Norv
