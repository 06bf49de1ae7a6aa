#pragma once
// The level's alarms: the objects soldiers run to and raise. Alarm scripts register their objects;
// a soldier claims a free alarm (it becomes the occupant) and releases it; the nearest-alarm queries
// find the nearest free alarm strictly within 50 units of the caller (the earlier registered of
// equals). One level-wide value says whether the alarm was raised. The list holds its alarms weakly:
// an alarm object destroyed without unregistering is skipped and dropped. It is emptied at level
// load, AI restart and shutdown; the value is kept. The built-ins are in bifuncs.h. Main thread.

#include "lib/system/vmath.h"

class BSObject;
class ISceneNode;

constexpr float ALARM_SEARCH_RADIUS = 50.0f;
constexpr unsigned short ALARM_EVENT_UNREGISTERED = 233;

extern int g_alarm_activated;

// The 3-D distance between the two nodes' positions.
float GetDistanceToAlarm(ISceneNode* from, ISceneNode* alarm);
// Empties the list.
void ResetAlarms();
// The registered alarms still alive (tests).
int AlarmCount();
