#pragma once
// The world object's tests: a level table of written compartments served by the file-system double,
// script messages recorded, the game settings of a test record.

#include "source/game_logic/gamesettings.h"
#include "source/object/worldobject.h"
#include "source/weapons/projectilebullet.h"
#include "source/weapons/thrownbullet.h"
#include "tools/compartment/sample_compartments.h"
#include "tools/world/filesys_double.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace world_test {

// The compartment table the world object reads: sizes by index (a negative visual size ends it).
struct Table {
    std::vector<int> visual, collision, rtc;
};
Table& TheTable();
std::vector<std::pair<int, int>>& Messages(); // {message, compartment}
std::string& Captured();                       // debug lines
std::vector<std::pair<std::string, std::string>>& Refusals(); // {file, why} handed to the refusal hook

std::string CptName(int index);
std::string RtcName(int index);
std::string CdbName(int index);

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Compartment `index` with these files (an empty rtc: none), its table sizes those of the files.
    void AddCompartment(int index, const tools::compartment::Files& files);
    void MakeWorld();
    // Frames (each completing every operation) until no request is queued; false when that takes
    // more than `frames`.
    bool Stream(int frames = 400);
    void Acquire(std::vector<int> ids, bool reset = true, bool notify = false);
    int CountMessages(int message, int index) const;
    // Everything is back: no request, no loaded compartment, every buffer free, no storage slot
    // used, no operation live and no file open.
    void ExpectAllReturned() const;

    std::unique_ptr<tools::world::FileSystemDouble> fs;
    std::unique_ptr<CWorldObject> world;
    tools::compartment::Files fixture;

private:
    std::unique_ptr<SCoreGameSettings> m_record;
    bool (*m_previousPrepare)() = nullptr;
    void (*m_previousRefused)(const char*, const char*) = nullptr;
    SCoreGameSettings* m_previousData = nullptr;
    bool m_logging = false;
};

// A bullet of the given kind that counts what the struck world asks of it: to pass on, and which node
// to leave alone from now on.
template <class Base> struct Counting : Base {
    void Penetrate(const CCollision& collision) override {
        (void)collision;
        ++m_penetrations;
    }
    void SetExclusionPair(ISceneNode* node) override {
        m_pExcluded = node;
        Base::SetExclusionPair(node);
    }
    int m_penetrations = 0;
    ISceneNode* m_pExcluded = nullptr;
};
using CountingBullet = Counting<CBullet>;
using CountingProjectile = Counting<CProjectileBullet>;
using CountingThrown = Counting<CThrownBullet>;

} // namespace world_test
