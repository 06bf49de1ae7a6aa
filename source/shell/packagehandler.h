#pragma once
// The base of every screen handler of the shell and the pause menus, the first menu's handler
// (`PackageHandlerMain`) and the card scan that tells whether profiles exist (`QuickMemcardScan`).
//
// Each loaded package that the shell factory (shellfactory.h) knows by name gets one handler,
// created when the engine announces the package (`ShellManager::PackageWasLoaded`) and destroyed
// when it unloads or the shell shuts down; a package pushed again later gets a fresh one. Handlers
// keep only their own members: whatever must outlive a screen lives in the shell manager, the game
// settings or file-local statics of the screen's unit.
//
// Contract with the shell manager (shellmanager.h), on the main thread:
// - After the factory made the handler, the manager sets `m_pShell`, `m_pEngine` and `m_pPackage`
//   (none of them owned) and then calls `Init(package name)`; nothing else is called before. A
//   handler that overrides `Init` calls the base's too.
// - `HandleEvent` receives every game-bound message of the package (engine target -1): the
//   message's `FEHashUpper` hash, the object that sent it (or none) and the control mask of the
//   pad that caused it (one bit per pad device). It may arrive in the middle of the engine's update,
//   even while the package is being announced: a handler changes the package stack only through
//   queued package commands (`ShellManager::Push`/`Swap`, the engine's queue), never by unloading a
//   package at once. Unknown messages are ignored; the answer is 0.
// - `HandleSoundEvent` receives the package's sound messages (engine target -5); the base plays the
//   shell sound each names (the table in packagehandler.cpp) and nothing for any other.
// - `HandleTick` runs once per frame after drawing (`ShellManager::PerformPostDrawUpdates`).
// - The destructor runs through `ShellFactory::DestroyPackageHandler`; the package may already be
//   on its way out, so a destructor must not touch it.
//
// The shape of a screen handler: `HandleEvent` compares the message with the hashes of the names
// it knows (each computed once, into a function-local static), acts on the first match and answers
// through the operations below: texts, scripts and button states of the package's objects,
// messages queued back to its own responses (`QueueMessage`, engine target -3) or to every active
// package (`QueueMessageToAll`, -2), package pushes and switches through the manager, and the game
// settings. The four shared message families (films, co-op level start, queries, saving the
// current profile) are plain operations a handler's `HandleEvent` passes its messages to.
//
// Missing objects are tolerated everywhere: the operations change nothing and answer their error
// code; text and button operations name the object in the debug line "Unmatched FE object:%s"
// ("%d" for a hash).

#include "platform/types.h"
#include "source/SaveGame/memorycard.h"

#include <cstdio>

class FEEngine;
class FEGroup;
class FEObject;
class FEPackage;
class FEWideString;
class ShellManager;

class PackageHandler {
public:
    static constexpr int NAME_SIZE = 64;

    PackageHandler() = default;
    virtual ~PackageHandler() = default;
    PackageHandler(const PackageHandler&) = delete;
    PackageHandler& operator=(const PackageHandler&) = delete;

    // Keeps the package's name (at most 63 characters, the rest cut).
    virtual void Init(const char* name) { std::snprintf(m_name, sizeof m_name, "%s", name ? name : ""); }
    virtual void HandleTick() {}
    // The package's game-bound message; 0.
    virtual int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) = 0;
    // The package's sound message: its shell sound, if it names one.
    virtual void HandleSoundEvent(unsigned int message, FEObject* object);

    // --- texts and buttons (any package) ---
    // The named string object gets the text and is marked changed (an empty text clears it).
    static void SetObjectString(FEPackage* package, const char* name, const char* text);
    static void SetObjectString(FEPackage* package, const char* name, const FEWideString* text);
    static void SetObjectString(FEPackage* package, const char* name, const s16* text);
    // Clears / sets the disabled-button flag, of an object, by name or by name hash.
    static void EnableButton(FEObject* object);
    static void DisableButton(FEObject* object);
    static void EnableButton(FEPackage* package, const char* name);
    static void DisableButton(FEPackage* package, const char* name);
    static void EnableButton(FEPackage* package, unsigned long hash);
    static void DisableButton(FEPackage* package, unsigned long hash);
    // The object's script of that name, and the button enabled or disabled.
    static void SetButtonState(FEPackage* package, const char* name, const char* script, bool enabled);
    // Makes the object's script of that name its current one (its clock goes on from where it stood)
    // and marks the object changed: 0, -1 no such object, -2 no such script.
    static int SetScript(FEPackage* package, const char* objectName, const char* scriptName);
    static int SetScript(FEPackage* package, unsigned long objectHash, const char* scriptName);

    // --- object lists of the own package ---
    // A list with base name B is the objects named B1, B2, ... (numbered from 1 without gaps), of
    // which one runs its "Show" script and the others "Hide".
    // Shows member `index` and hides the others: 0, or -1 (nothing changed) when it does not exist.
    int SetObjectListIndex(const char* base, unsigned int index);
    // The member after / before the shown one, wrapping round; with none shown, the first / the
    // last. 0.
    int SetNextObjectListIndex(const char* base);
    int SetPrevObjectListIndex(const char* base);
    // The shown member, 0 when none is.
    unsigned int GetObjectListIndex(const char* base);

    // --- groups ---
    // The group's child of that name gets the text: 0, -3 no such child, -1 a child that is not a
    // string.
    static int SetGroupString(FEGroup* group, const char* childName, const char* text);
    // In the own package: 0, or -1 when the group is missing or not a group, the child missing or
    // not a string, or the text null.
    int SetGroupString(unsigned int groupHash, unsigned int childHash, const FEWideString* text);
    int SetGroupString(unsigned int groupHash, unsigned int childHash, const char* text);
    // Every child of the group gets "Show" when its name hash is `childHash`, else "Hide" (scripts
    // already running go on). 0.
    static int SetGroupShowOnly(FEGroup* group, unsigned long childHash);
    static int SetGroupShowOnly(FEGroup* group, const char* childName);
    // In the own package: -3 when the group is missing.
    int SetGroupShowOnly(unsigned long groupHash, unsigned long childHash);

    // --- the own package ---
    // "Profile Name text" shows the name of the profile of player `player`; the two-player form
    // also "Profile2 Name text" that of player 1.
    void SetProfileNameOnScreen(int player);
    void Set2ProfileNamesOnScreen();
    // The language the localizer's lookups are asked for.
    static int GetCurrentLanguage() { return 0; }
    // Queues the message to the own package's responses / to the responses of every active package
    // (no sender, control mask 0).
    void QueueMessage(unsigned int message);
    void QueueMessageToAll(unsigned int message);

    // --- shared message families (messages they do not know are ignored) ---
    // "Play L1 Historical" ... "Play L10 Letter" play that film of the film table, pausing the
    // sound; "Play Credits Movie" the credits; "Play Demo Movie" nothing. 0.
    int HandleMovieEvent(unsigned int message, FEObject* object);
    // "Select Coop Level 01" ... "11": leaves the shell for co-op mission 5 at that level, two
    // players. 0.
    int HandleCoopLevelStartEvent(unsigned int message, FEObject* object);
    // "Query Game Profiles Exist" (scans the cards), "Query Game Online Capable", "Query Special
    // Features Exist", "Game Query Console Type": answered to the own package.
    void HandleFEQueries(unsigned int message, FEObject* object);
    // "Determine Back Package" and "Game Save Current Profile" (the profile of the package's player
    // to its card; answers "Game Save Successful", "Game Save Successful MP" with "Split Screen
    // Continue" to every package, a switch to "OnlineLauncher.fng" online, or "GimmeMyTriButtonBack"
    // when nothing was saved).
    void HandleSaveGameEvent(unsigned int message, FEObject* object);

    ShellManager* m_pShell = nullptr;
    FEEngine* m_pEngine = nullptr;
    FEPackage* m_pPackage = nullptr;
    char m_name[NAME_SIZE] = {};

private:
    // The player whose profile "Game Save Current Profile" saves; -1 for a split-screen pad that has
    // not joined.
    int SavingPlayer() const;
};

// The handler of the first shell packages ("Shell.fng", "Single_Multiplayer_selection.fng" and
// the two main-menu warnings): sets the first menu up ("Setup First Menu"), answers "Query Game
// Mode" with the branch the player goes on to, turns the online mode on, echoes "Reset Timer", and
// serves the films, queries and saving of the profile.
class PackageHandlerMain : public PackageHandler {
public:
    void HandleTick() override;
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
};

// Answers whether the cards hold profiles: every profile file a scan reports sets the shell's
// `m_profilesFound`.
class QuickMemcardScan : public CMemoryCard::ScanTask {
public:
    explicit QuickMemcardScan(ShellManager& shell) : m_shell(shell) {}
    void Execute(const char* file, unsigned int device) override;

private:
    ShellManager& m_shell;
};

// The single-player profile screen's jump-straight-to-the-keyboard flag: while set, the profile
// screen that finds no profile goes on to the name entry. The first menu sets it (and the
// split-screen lists' own, HandlerMPProfile::InSelection) every frame; the name entry clears both.
extern int g_bAutoJumpToKeyboard;
