#pragma once
// The level stamps: at a level's start two lines are typed onto the screen one character at a
// time with a typewriter click, first the landmark (the place), then the time stamp (the date or
// hour); once both are complete they fade out together.
//
// Who calls. The level-settings loader sets both texts before the level's first frame (on the
// background job thread during a load, on the main thread at a restart); `CHeadsUpDisplay::Init`
// makes the font (`InitTimeStampStuff`) and resets the record, and `Shutdown` resets it; the frame
// drawing calls `UpdateXFilesText` once per frame after every viewport, inside the screen's 2-D
// pass. Nothing restarts the sequence within a level. Main thread otherwise.
//
// The texts are UTF-8 from the prompt table: each is cut to 511 bytes. The landmark is typed one
// whole character (1, 2 or 3 bytes, by its first byte) per step, the time line one byte per step; a
// step comes on the first call that finds the line's accumulator above 0.028 seconds, so at 60
// frames a second every third frame types. A null landmark leaves the sequence idle (only the
// landmark's step starts the time line); a " " landmark goes straight to the time line; a null or
// " " time stamp switches everything off. The fade takes 21 from the alpha each second (128 at the
// start: about six seconds).

class CFont;

struct XFilesRecord {
    static constexpr int kTextBytes = 512;
    char landmark[kTextBytes];
    char time[kTextBytes];
    char landmarkTyped[kTextBytes]; // the landmark's first `landmarkCount` bytes shown so far
    char timeTyped[kTextBytes];     // the time line's first `timeCount` bytes shown so far
    float fadeAlpha;
    int landmarkCount;
    int timeCount;
    int landmarkStarted, timeStarted;
    int landmarkFinished, timeFinished;
    int fadeFinished, allDone;
};

// The program's one record.
extern XFilesRecord XFiles;
// The stamps' font over the level's HUD font file (null until the first display's `Init`).
extern CFont* timestampFont;

// Makes `timestampFont` over the level's HUD font file, then resets.
void InitTimeStampStuff();
// Font colour (128, 128, 128, 128) authored, scale the screen's scales, depth the screen's maximum
// (with a screen); clears the texts, counts, accumulators and flags; fade alpha 128.
void ResetTimeStampStuff();
// Deletes `timestampFont` (the heads-up display's shutdown).
void ShutdownTimeStampStuff();

void SetLandmarkStampString(const char* text);
void SetTimeStampString(const char* text);

// One frame of the sequence: the landmark, then the time line, then the fade, until all is done.
void UpdateXFilesText(float ticks);
void DisplayLandmarkStamp(float ticks);
void DisplayTimeStamp(float ticks);
void FadeTheXFilesText(float ticks);
