#pragma once
// The profile and save screens' fixture: the shell fixture with the sample disc's profile, keyboard
// and slot packages in the archive, the game's factory table, a memory-card object over card
// images (both slots empty until a test puts cards in), the save screens' prompt texts, and every
// shell sound heard recorded by its alias.

#include "tests/shell/shell_fixture.h"

#include "source/FEEngine/feengine.h"
#include "source/SaveGame/memorycard.h"
#include "tests/shell/card_saves.h"
#include "tests/support/message_tables.h"

#include <memory>
#include <string>
#include <vector>

namespace shell_test {

class ProfileFixture : public ShellTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The screen's package shown on its own, set up, and its handler.
    template <typename H> H& Screen(const char* name) {
        Start(name);
        Step(2);
        FEPackage* p = Active(name);
        EXPECT_NE(p, nullptr) << Reports();
        H* h = p ? dynamic_cast<H*>(g_Shell.m_handlers.at(p)) : nullptr;
        EXPECT_NE(h, nullptr);
        return *h;
    }
    // The screen shown again in place of every package, and its fresh handler.
    template <typename H> H& Again(const char* name) {
        g_Shell.Reset(name);
        Step(2);
        FEPackage* p = Active(name);
        EXPECT_NE(p, nullptr) << Reports();
        H* h = p ? dynamic_cast<H*>(g_Shell.m_handlers.at(p)) : nullptr;
        EXPECT_NE(h, nullptr);
        return *h;
    }
    // The handler's message, from the named object of its package (none for null).
    void Send(PackageHandler& h, const char* message, const char* sender = nullptr, unsigned long mask = 1);
    // The text of a string of the active package, or of a group's child; "<none>" when missing.
    std::string Text(const char* package, const char* name);
    std::string Text(const char* package, const char* group, const char* child);
    std::string Script(const char* package, const char* name);
    bool Enabled(const char* package, const char* name);
    // The sounds heard since the last call, by alias ("TypeKey DrumMvmt").
    std::string Sounds();
    // Whether the message is queued in the engine now.
    bool Queued(const char* message) const;
    // A fresh profile of that name on a card.
    static CardSave CardFile(const char* name, unsigned device, u32 cheatsOn = 0) {
        return {name, device, cheatsOn, false};
    }
    // Puts cards in the slots of `slots` (bit 0 A, bit 1 B) holding `saves`; the devices see them.
    void PutCards(unsigned slots, const std::vector<CardSave>& saves);

    std::unique_ptr<CardSlots> m_cards;
    std::unique_ptr<shooter_test::PopUpHandlerScope> m_popups;
    std::unique_ptr<shooter_test::MessageTableFiles> m_prompts;
};

} // namespace shell_test
