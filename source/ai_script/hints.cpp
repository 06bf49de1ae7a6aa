// The current hint (placeholder): counted.
#include "source/ai_script/hints.h"

int g_DisplayHintCalls = 0;

void DisplayHint() {
    ++g_DisplayHintCalls;
}
