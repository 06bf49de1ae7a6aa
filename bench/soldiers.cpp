// Soldiers standing on a floor: one frame of the soldier update protocol (`BeginUpdate` with the
// choreographer's evaluation, `UpdateAI`, `AttemptUpdate`, `OnCollision` with a floor contact,
// `Constrain`, `CommitUpdate`) for 15 and 32 soldiers on the sample soldier skeleton, each holding a
// weapon in its hand and its soldier AI object (on the AI list, its physics following the soldier).
// Targets: the soldiers' own share under 0.05 ms per soldier (counter "us_per_soldier"; with no state
// playing the choreographer's evaluation costs next to nothing) and the whole update of 32 under 4 ms.

#include "source/ai_core/aiobject.h"
#include "source/object/animobject.h"
#include "source/object/gameobject.h"
#include "source/system/prismloader.h"
#include "source/volume/collision.h"
#include "source/weapons/weapon.h"
#include "tools/anim/soldier_character.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void BM_Soldiers(benchmark::State& state) {
    const int count = int(state.range(0));
    static std::vector<u8> skeleton = tools::anim::SoldierSkeletonObject();
    CGameObjectFactory pool;
    if (!pool.Init(sizeof(CSoldierObject), count, 0.0f)) {
        state.SkipWithError("no soldier pool");
        return;
    }
    WeaponProperties_struct record{};
    record.crc = 0x1234;
    record.clipSize = 30;
    record.fireInterval = 6;
    record.maxRounds = 100;
    record.weaponKind = 1;
    std::vector<CSoldierObject*> soldiers;
    std::vector<std::unique_ptr<CWeapon>> weapons;
    for (int i = 0; i < count; ++i) {
        auto* s = pool.AllocateGameObject<CSoldierObject>();
        s->GetSkeletonObject().Bind(Norv::Character::SkeletonData::FromLoader(
            "soldier", Norv::PrismLoader::LoadFromMemory(skeleton.data(), unsigned(skeleton.size()), nullptr)));
        s->Init();
        s->m_tmLocalToWorld.SetPos(CVector3(float(i % 8) * 2.0f, float(i / 8) * 2.0f, 0.0f));
        s->m_prevPosition = s->m_tmLocalToWorld.GetPos();
        weapons.push_back(std::make_unique<CWeapon>());
        weapons.back()->m_matrix.GetSlot(0);
        weapons.back()->Init(record.crc, &record, s, 60);
        s->m_weapons[0] = weapons.back().get();
        char hand[] = "rt_hand";
        s->AttachObject(weapons.back().get(), hand, 0);
        s->InitAI();
        soldiers.push_back(s);
    }
    // The floor under each soldier: one contact, normal up.
    std::vector<CCollision> floors(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        SClsnContact contact;
        contact.m_normal = CVector3(0, 0, 1);
        contact.m_point = soldiers[size_t(i)]->m_tmLocalToWorld.GetPos();
        contact.m_depth = -0.001f;
        floors[size_t(i)].AddContact(contact);
    }
    for (auto _ : state) {
        for (CSoldierObject* s : soldiers) {
            s->BeginUpdate(1.0f);
            s->UpdateAI(1.0f);
        }
        for (size_t i = 0; i < soldiers.size(); ++i) {
            CSoldierObject* s = soldiers[i];
            s->AttemptUpdate(1.0f);
            s->OnCollision(floors[i]);
            s->Constrain(1.0f);
            s->CommitUpdate();
        }
        benchmark::ClobberMemory();
    }
    // Seconds per (soldier x 1e-6) per iteration: microseconds per soldier.
    state.counters["us_per_soldier"] = benchmark::Counter(
        double(count) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    for (CSoldierObject* s : soldiers) {
        s->DetachObjectAt("rt_hand");
        s->m_weapons[0] = nullptr;
        s->m_mmgWeapon = nullptr;
        s->m_aiDoodad.CleanUp();
        s->m_pAIObject = nullptr;
    }
    pool.Shutdown();
    CSoldierObject::ResetClassPartitions();
}
BENCHMARK(BM_Soldiers)->Arg(15)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
