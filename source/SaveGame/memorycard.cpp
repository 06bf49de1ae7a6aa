// The memory-card object's life: creation and reference counting.
#include "source/SaveGame/memorycard.h"

CMemoryCardHandle g_hMemoryCard;

namespace {
int s_liveCards = 0;
} // namespace

CMemoryCard::CMemoryCard() : m_refCount(0), m_bStartupDone(false) {
    ++s_liveCards;
}

CMemoryCard::~CMemoryCard() {
    --s_liveCards;
}

CMemoryCardHandle CMemoryCard::Alloc() {
    return CMemoryCardHandle(new CMemoryCard());
}

bool CMemoryCard::OnStartup() {
    m_bStartupDone = true;
    return true;
}

void CMemoryCard::Release() {
    if (--m_refCount == 0) delete this;
}

int CMemoryCard::LiveCount() {
    return s_liveCards;
}
