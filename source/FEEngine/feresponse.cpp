// Response entries and response lists.
#include "source/FEEngine/feresponse.h"

#include <algorithm>

// --- FEResponse --------------------------------------------------------------------------------

bool FEResponse::IsTextType(s32 t) {
    return t == FE_RESPONSE_SWITCH_PACKAGE || t == FE_RESPONSE_PUSH_PACKAGE || t == FE_RESPONSE_PUSH_PER_USER ||
           t == FE_RESPONSE_PUSH_NO_USERS;
}

FEResponse& FEResponse::operator=(const FEResponse& source) {
    // Without this, ReleaseParam would clear the number and text of the source before they are
    // read.
    if (this == &source) return *this;
    // Duplicated before the old parameter is released, so each entry owns its text and frees it
    // independently.
    char* copy = FE_STRDUP(source.text);
    ReleaseParam();
    type = source.type;
    param = source.param;
    text = copy;
    target = source.target;
    return *this;
}

void FEResponse::SetParam(const char* newText) {
    char* copy = FE_STRDUP(newText); // before releasing: newText may be the old text
    ReleaseParam();
    text = copy;
}

void FEResponse::SetParam(u32 value) {
    // Drops any text as well, so after this call GetText returns null.
    ReleaseParam();
    param = value;
}

void FEResponse::ReleaseParam() {
    Pvx_free(text);
    text = nullptr;
    param = 0;
}

// --- FEMessageResponse -------------------------------------------------------------------------

FEMessageResponse::FEMessageResponse(const FEMessageResponse& source) : FEPooled(source), message(source.message) {
    // The member defaults make this list start empty, so this allocates the array, or does nothing
    // when the source has no entries.
    SetCount(source.count);
    for (u32 i = 0; i < count; ++i)
        responses[i] = source.responses[i];
}

void FEMessageResponse::SetCount(unsigned long n) {
    if (n == count) return;
    if (n == 0) {
        PurgeResponses();
        return;
    }
    // The new array is filled before the old one is deleted, because assignment duplicates the
    // texts from entries that must still be alive. Shrinking also reallocates, and the entries
    // past n are destroyed with the old array.
    FEResponse* fresh = FE_NEW_ARRAY(FEResponse, n);
    const unsigned long kept = std::min<unsigned long>(n, count);
    for (unsigned long i = 0; i < kept; ++i)
        fresh[i] = responses[i];
    delete[] responses;
    responses = fresh;
    count = static_cast<u32>(n);
}

void FEMessageResponse::PurgeResponses() {
    delete[] responses;
    responses = nullptr;
    count = 0;
}

unsigned long FEMessageResponse::FindResponse(unsigned long type) const {
    // The signed type goes through u32 first, so a negative one compares by its 32 bits even where
    // unsigned long is wider.
    for (u32 i = 0; i < count; ++i)
        if (static_cast<unsigned long>(static_cast<u32>(responses[i].type)) == type) return i;
    return 0xFFFFFFFF;
}

unsigned long FEMessageResponse::FindConditionBranchTarget(unsigned long index) const {
    if (index + 1 >= count) return count;
    // Depth counts the open blocks, starting with the one that index belongs to. For if, if, else,
    // end, else, end at 0 to 5, a jump from 0 raises it to 2, skips the inner else at 2, returns
    // to 1 at 3 and lands on 4. A jump from the else at 4 lands on 5.
    long depth = 1;
    for (unsigned long j = index + 1; j < count; ++j) {
        switch (responses[j].type) {
        case FE_RESPONSE_IF:
        case FE_RESPONSE_IF_NOT:
            ++depth;
            break;
        case FE_RESPONSE_ELSE:
            if (depth == 1) depth = 0; // an else of the same level
            break;
        case FE_RESPONSE_END_IF:
            --depth;
            break;
        default:
            break;
        }
        // Tested after each entry, so the index returned is that of the matching else or end
        // itself.
        if (depth == 0) return j;
    }
    return count;
}
