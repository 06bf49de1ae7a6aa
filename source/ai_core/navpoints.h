#pragma once
// Nav points: the level's script objects registered by number, which scripts use as named places.
// A second registration under a number replaces the first silently. The registry owns nothing; it
// is emptied at the AI's restart and shutdown. Main thread.

class BSObject;

void RegisterNavPoint(int id, BSObject* object);
void UnregisterAllNavPoints();
// The object registered under `id`, or null.
BSObject* GetNavPoint(int id);
int GetNavPointCount();
