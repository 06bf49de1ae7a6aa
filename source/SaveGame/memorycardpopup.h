#pragma once
// The memory-card pop-up (placeholder of the saved-games code): created once per program start
// before the card start-up check and deleted before the restart. Nothing is shown yet. Main thread.

class CMemoryCardPopup {
public:
    static void InitClass();
    static void ShutdownClass();
    static bool IsCreated();
};
