#pragma once
// The system library's controller layer over the console's pads: four ports sampled by the serial
// interface at every video retrace into `vgPadStatus` (interrupt level), copied once per frame into
// `gPadStatus` by `PAD_update`, which everyone then reads. `PAD_update` also finds controllers
// plugged into a port that read "no controller" and resets them (they read "not ready" for a frame,
// then their state).
//
// `PAD_update`, the readers and `PAD_init`/`PAD_restore` are for the main thread (the controller
// device manager and the restart check). A port outside 0-3 reads as no controller (a null record).

#include "platform/pad/pad.h"

constexpr int PAD_PORTS = 4;

extern PADStatus vgPadStatus[PAD_PORTS]; // written by the sampling callback
extern PADStatus gPadStatus[PAD_PORTS];  // the frame's copy
extern int giPADStarted;

int PAD_init();    // installs the sampling callback; once
int PAD_restore(); // puts the previous callback back; the layer stays marked started
void PAD_update();
PADStatus* PAD_getdataptr(int port);
bool PAD_active(int port); // the port's error is 0
int PAD_state(int port);   // its buttons when active, else 0
int PAD_scan(int mask);    // 1 when an active port shows a button of mask
