// The memory-card pop-up's life.
#include "source/SaveGame/memorycardpopup.h"

namespace {
bool s_created = false;
} // namespace

void CMemoryCardPopup::InitClass() {
    s_created = true;
}

void CMemoryCardPopup::ShutdownClass() {
    s_created = false;
}

bool CMemoryCardPopup::IsCreated() {
    return s_created;
}
