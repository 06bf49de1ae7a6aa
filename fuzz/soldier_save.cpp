// Fuzz target: a soldier's save-point record restored from an arbitrary bit stream. Whatever the
// stream holds, the soldier comes back with a collision id the game knows (or none), an AI team of
// the three, a position that is a number, and its script words within their widths; then it writes
// its record again.

#include "fuzz/fuzz_support.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/savedata.h"
#include "source/object/animobject.h"
#include "tests/support/ai_doubles.h"
#include "tools/objects/soldier_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace fuzz_soldier_save {

struct Soldier {
    Soldier() {
        script.m_pGameObject = &gameObject;
        soldier.m_pScriptObject = &script;
        soldier.m_pAIObject = &ai;
    }
    ~Soldier() {
        soldier.m_pScriptObject = nullptr;
        soldier.m_pAIObject = nullptr;
    }
    BSGO_Soldier gameObject;
    BSObject script;
    shooter_test::FakeAIObject ai;
    CSoldierObject soldier;
};

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

} // namespace fuzz_soldier_save

SHOOTER_FUZZ_TARGET(soldier_save, data, size) {
    static Soldier* s = new Soldier;
    std::vector<u8> area(BitBuffer::BYTES, 0);
    std::memcpy(area.data(), data, std::min(size, area.size()));
    s->soldier.SetCollisionId(static_cast<EClsnId>(2));
    s->ai.SetTeam(1);
    s->soldier.SetPosition(COORD3{1.0f, 2.0f, 3.0f});

    BitBuffer buffer(area.data());
    g_GameSettings.m_serializeMode = SERIALIZE_READING;
    buffer.LoadBegin();
    s->soldier.SerializeSaveData();
    buffer.LoadEnd();

    const int id = static_cast<int>(s->soldier.GetCollisionId());
    Check(id >= -1 && id <= 44);
    Check(s->ai.GetTeam() <= 2);
    const CVector3 at = s->soldier.m_tmLocalToWorld.GetPos();
    Check(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
    const u32* words = s->gameObject.GetScriptData();
    Check(words[11] <= 1 && words[13] <= 0xFF && words[15] <= 7 && words[14] == 1);

    std::vector<u8> out(BitBuffer::BYTES, 0);
    BitBuffer writer(out.data());
    g_GameSettings.m_serializeMode = SERIALIZE_WRITING;
    writer.SaveBegin();
    s->soldier.SerializeSaveData();
    writer.SaveEnd();
    g_GameSettings.m_serializeMode = SERIALIZE_IDLE;
    std::memset(s->gameObject.GetScriptData(), 0, sizeof(u32) * BSGO_SOLDIER_WORDS);
}

SHOOTER_FUZZ_SEEDS(soldier_save, seeds) {
    int n = 0;
    for (const std::vector<u8>& record : tools::objects::SoldierRecordSeeds())
        seeds.add("soldier" + std::to_string(n++), std::vector<uint8_t>(record.begin(), record.begin() + 64));
}
