#pragma once
// Shared between the class database (bsfile.cpp) and the class reader (bsfile_read.cpp): the
// images the reader has prepared, the classes being read right now, and the file loader.

#include "source/ai_script/bsfile.h"

#include <vector>

// A class whose images the reader has checked and written.
struct BSPreparedClass {
    u8* sin;
    u32 sinSize;
    u8* cbs;
    u32 cbsSize;
    BSClass_struct* cls;
    int result; // what the first read answered (0 or BS_FILE_NO_BASE_CODE)
    // Per machine, the word count of each code level 0..L (0 for an empty or missing block).
    std::vector<std::vector<u32>> levelWords;
};

// A class on the way: its name and images, so that a base class chain can be followed without
// looping and without preparing an image that overlaps one still being checked.
struct BSReadingClass {
    const char* name;
    const u8* sin;
    u32 sinSize;
    const u8* cbs;
    u32 cbsSize;
};

std::vector<BSPreparedClass>& BSFilePrepared();
std::vector<BSReadingClass>& BSFileReading();
const BSPreparedClass* BSFileFindPrepared(const BSClass_struct* cls);

// The installed loader (the level archive by default).
void* BSFileLoad(const char* name, int* size);

// The refusal of the class request under way (bsfile.cpp keeps it, the reader fills it in).
// Cleared when an outermost request starts; the first refusal of a request is kept.
void BSFileClearRefusal();
void BSFileNoteRefusal(const char* file, BSFileRefusalKind kind);
// Replaces a missing base class's refusal with the damaged file of the class that names it.
void BSFileBlameRefusal(const char* file);
// Hands the refusal of the outermost request just refused to the installed handler, if any.
void BSFileReportRefusal();
