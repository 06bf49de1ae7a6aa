#pragma once
// Message responses: what an object or a package does when a message arrives, as data. A response
// list (`FEMessageResponse`, pooled, 64 per block) answers one message hash with typed entries run in
// order by FEEngine::ProcessResponses: start a script, send a message, change the current button,
// switch the inputs, push, pop or switch packages, hand users on, remember and recall package names
// and buttons, and branch on the responding object's current script (if 768, if-not 769, else 1280,
// end 1281; blocks nest).
//
// An entry's parameter is a number for most types and a package name for types 512, 513, 514 and
// 516. Entries come from package files, where a name type may carry a number and a number type a
// text: the two are kept apart, only texts are freed, and a name type without a text acts on
// nothing. Main thread only.

#include "source/FEEngine/fepool.h"

enum FEResponseType : s32 {
    FE_RESPONSE_SET_SCRIPT = 0,
    FE_RESPONSE_MESSAGE = 1,
    FE_RESPONSE_MESSAGE_TO_GAME = 2,
    FE_RESPONSE_SOUND = 3,
    FE_RESPONSE_SET_BUTTON = 256,
    FE_RESPONSE_ENABLE_INPUTS = 257,
    FE_RESPONSE_RECORD_BUTTON = 258,
    FE_RESPONSE_RECALL_BUTTON = 259,
    FE_RESPONSE_KEEP_SELECTION = 260, // stops automatic button navigation for its message
    FE_RESPONSE_USERS_TO_CHILD = 261,
    FE_RESPONSE_ALL_USERS_TO_CHILD = 262,
    FE_RESPONSE_USERS_TO_PARENT = 263,
    FE_RESPONSE_ALL_USERS_TO_PARENT = 264,
    FE_RESPONSE_SWITCH_PACKAGE = 512,
    FE_RESPONSE_PUSH_PACKAGE = 513,
    FE_RESPONSE_PUSH_PER_USER = 514,
    FE_RESPONSE_POP_PACKAGE = 515,
    FE_RESPONSE_PUSH_NO_USERS = 516,
    FE_RESPONSE_RECORD_MARKER = 704,
    FE_RESPONSE_RECALL_MARKER = 705,
    FE_RESPONSE_CLEAR_MARKERS = 706,
    FE_RESPONSE_IF = 768,
    FE_RESPONSE_IF_NOT = 769,
    FE_RESPONSE_ELSE = 1280,
    FE_RESPONSE_END_IF = 1281,
};

class FEResponse {
public:
    FEResponse() = default;
    ~FEResponse() { ReleaseParam(); }
    FEResponse(const FEResponse&) = delete;
    // Releases the own parameter, then copies type, number, a private copy of the text, target.
    FEResponse& operator=(const FEResponse& source);

    // True for the types whose parameter is a package name.
    static bool IsTextType(s32 type);
    // Releases the parameter and keeps a private copy of text (none for null).
    void SetParam(const char* newText);
    // Releases the parameter and keeps a number.
    void SetParam(u32 value);
    // Frees the text and sets the number to 0.
    void ReleaseParam();
    // The package name of a name type; null when the entry carries none.
    const char* GetText() const { return text; }

    s32 type = 0;
    u32 param = 0;        // the number parameter
    char* text = nullptr; // the text parameter
    s32 target = 0;       // type 1 only
};

class FEMessageResponse final : public FEPooled<FEMessageResponse, 64> {
public:
    FEMessageResponse() = default;
    // The same message and a copy of every entry (texts duplicated).
    FEMessageResponse(const FEMessageResponse& source);
    ~FEMessageResponse() override { PurgeResponses(); }
    FEMessageResponse& operator=(const FEMessageResponse&) = delete;

    // Keeps the first min(n, count) entries, new ones {type 0, param 0, target 0}; 0 purges.
    void SetCount(unsigned long n);
    void PurgeResponses();
    // Index of the first entry of that type, or 0xFFFFFFFF.
    unsigned long FindResponse(unsigned long type) const;
    // Where a jump from entry index lands: a failed if's matching else or end, an else's matching
    // end (the run goes on after it); the count when there is none (the run ends).
    unsigned long FindConditionBranchTarget(unsigned long index) const;

    u32 message = 0;
    u32 count = 0;
    FEResponse* responses = nullptr;
};
