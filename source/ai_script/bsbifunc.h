#pragma once
// The built-ins' share of the scripting system's life (placeholder of the built-in binding): at the
// first start-up the eleven schedules are set up with their tests, checks per pass and periods, on
// a restart reset with the same values, at clean-up shut down (every registration back to the
// pool), and updated once per script update in table order. Nothing is bound yet. Main thread,
// except the start-up (level load).

void BSInitBIFuncs();
void BSResetBIFuncs();
void BSCleanUpBIFuncs();
void BSUpdateBIFuncs();
