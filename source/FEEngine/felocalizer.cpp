// The string table: labels, languages and lookups.
#include "source/FEEngine/felocalizer.h"

#include "source/FEEngine/fealloc.h"
#include "source/FEEngine/fetext.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {
// Stores labels in a growable array, each with a separate block of one text per language, and
// finds them by scanning for a name's hash. Writing by name looks the label up, appends it through
// AddLabel if it is new, and then assigns the text. The language count must be set before labels
// are added, because a label gets its text slots when it is appended. Both kinds of array are raw
// blocks whose objects are constructed in place and destroyed by hand.
constexpr unsigned long kLabelGrowth = 64;
} // namespace

// --- FELocalString -----------------------------------------------------------------------------

FELocalString::~FELocalString() {
    // The texts were constructed in place, so each needs its destructor called before the block is
    // freed.
    for (u32 i = 0; i < numStrings; ++i)
        strings[i].~FEWideString();
    Pvx_free(strings);
    for (char* text : {labelName, platform, comment, flags, size})
        Pvx_free(text);
}

// The members start from their defaults, so the swap leaves the source as an empty label.
FELocalString::FELocalString(FELocalString&& other) noexcept {
    *this = std::move(other);
}

// Swaps instead of freeing: what this label held passes to other and is released when other is
// destroyed.
FELocalString& FELocalString::operator=(FELocalString&& other) noexcept {
    if (this != &other) {
        std::swap(labelName, other.labelName);
        std::swap(platform, other.platform);
        std::swap(comment, other.comment);
        std::swap(flags, other.flags);
        std::swap(size, other.size);
        std::swap(labelHash, other.labelHash);
        std::swap(strings, other.strings);
        std::swap(numStrings, other.numStrings);
    }
    return *this;
}

void FELocalString::SetLabelName(const char* name) {
    FECopyString(labelName, name);
    // Lookups compare this hash and not the name, so both must be set together.
    labelHash = FEHashUpper(name);
}

void FELocalString::SetPlatform(const char* text) {
    FECopyString(platform, text);
}

void FELocalString::SetComment(const char* text) {
    FECopyString(comment, text);
}

void FELocalString::SetFlags(const char* text) {
    FECopyString(flags, text);
}

// Overwrites strings without freeing it, so it is meant for a label that has no texts yet. A count
// of 0 succeeds without a block.
bool FELocalString::AllocLanguages(u32 count) {
    if (count == 0) return true;
    void* block = FEAllocOrNull(PVX_SOURCE_ID, static_cast<size_t>(count) * sizeof(FEWideString));
    if (!block) return false;
    strings = static_cast<FEWideString*>(block);
    for (u32 i = 0; i < count; ++i)
        new (&strings[i]) FEWideString;
    numStrings = count;
    return true;
}

// --- FELocalizer -------------------------------------------------------------------------------

FELocalizer::FELocalizer() = default;

FELocalizer::~FELocalizer() {
    ReleaseAll();
    languages.Purge();
}

void FELocalizer::ReleaseAll() {
    // Shrinking to 0 allocates nothing, so the ignored result cannot be a failure.
    AllocStrings(0);
    numLanguages = 0;
    keepLabelNames = 1;
}

// Labels already present keep the number of texts they were created with.
void FELocalizer::SetNumLanguages(unsigned long n) {
    numLanguages = static_cast<u32>(n);
    for (unsigned long i = 0; i < n; ++i)
        languages.AddTail(FE_NEW(FENode));
}

void FELocalizer::SetLanguageName(const char* name, unsigned long index) {
    if (FEMinNode* node = languages.FindNode(index)) static_cast<FENode*>(node)->SetName(name);
}

const char* FELocalizer::GetLanguageName(unsigned long index) const {
    if (index >= numLanguages) return nullptr;
    const FEMinNode* node = languages.FindNode(index);
    return node ? static_cast<const FENode*>(node)->name : nullptr;
}

// Builds the new array before touching the old one, so a refused allocation changes nothing.
// Growing moves the labels, so pointers from GetLabel become invalid, but the text blocks change
// owner without moving, and pointers from GetString to kept labels stay good.
bool FELocalizer::GrowLabels(unsigned long capacity) {
    FELocalString* grown = nullptr;
    if (capacity) {
        void* block = FEAllocOrNull(PVX_SOURCE_ID, capacity * sizeof(FELocalString));
        if (!block) return false;
        grown = static_cast<FELocalString*>(block);
        for (unsigned long i = 0; i < capacity; ++i)
            new (&grown[i]) FELocalString;
    }
    // Also serves for shrinking: 100 labels cut to a capacity of 80 keep the first 80, and the
    // other 20 are destroyed with the old array.
    const long kept = std::min<long>(labelCount, static_cast<long>(capacity));
    for (long i = 0; i < kept; ++i)
        grown[i] = std::move(labels[i]);
    // Runs to the capacity, not the count, because unused slots hold constructed labels too.
    for (long i = 0; i < labelCapacity; ++i)
        labels[i].~FELocalString();
    Pvx_free(labels);
    labels = grown;
    labelCount = static_cast<s32>(kept);
    labelCapacity = static_cast<s32>(capacity);
    return true;
}

bool FELocalizer::AllocStrings(unsigned long n) {
    return GrowLabels(n);
}

// Stops at labelCount, so the default hash of unused slots is never compared.
long FELocalizer::GetLabelIndex(u32 hash) const {
    for (long i = 0; i < labelCount; ++i)
        if (labels[i].labelHash == hash) return i;
    return -1;
}

long FELocalizer::GetLabelIndex(const char* label) const {
    return GetLabelIndex(FEHashUpper(label));
}

FEWideString* FELocalizer::GetString(u32 hash, unsigned long language) const {
    const long i = GetLabelIndex(hash);
    if (i < 0 || language >= numLanguages) return nullptr;
    // The label checks the language again, as it may have been created when there were fewer
    // languages.
    return labels[i].GetString(language);
}

FEWideString* FELocalizer::GetString(const char* label, unsigned long language) const {
    return GetString(FEHashUpper(label), language);
}

bool FELocalizer::SetString(u32 hash, unsigned long language, const FEWideString& text) {
    FEWideString* string = GetString(hash, language);
    if (!string) return false;
    *string = text;
    return true;
}

// Does not look for an existing label; the caller must have done so.
long FELocalizer::AddLabel(const char* name) {
    if (labelCount == labelCapacity && !GrowLabels(static_cast<unsigned long>(labelCapacity) + kLabelGrowth))
        return -1;
    FELocalString& label = labels[labelCount];
    if (!label.AllocLanguages(numLanguages)) return -1;
    if (keepLabelNames)
        label.SetLabelName(name);
    else
        label.labelHash = FEHashUpper(name);
    // Counted last, so a label whose texts could not be allocated stays outside the table.
    return labelCount++;
}

bool FELocalizer::SetString(const char* label, unsigned long language, const FEWideString& text) {
    if (GetLabelIndex(label) < 0 && AddLabel(label) < 0) {
        DebugMsg("FELocalizer::SetString: no memory for the label %s\n", label ? label : "(null)");
        return false;
    }
    // Looks the label up again by hash. A new name whose hash equals that of an existing label is
    // not appended, and the existing label's text is overwritten.
    return SetString(FEHashUpper(label), language, text);
}
