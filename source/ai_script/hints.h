#pragma once
// The current hint (placeholder of the prompt and hint built-ins): `DisplayHint` shows the hint a
// script set last; nothing is shown yet, the calls are counted (tests). Main thread.

void DisplayHint();
extern int g_DisplayHintCalls;
