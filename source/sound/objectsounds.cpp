// Object sounds: recorded, not played (see the header).
#include "source/sound/objectsounds.h"

namespace {

// Holds the single list that the play functions append to and the test functions read and clear.
// Being a function's static, it is built on first use, so calls during static initialisation work
// too.
std::vector<SObjectSoundCall>& ObjectSoundRecord() {
    static std::vector<SObjectSoundCall> calls;
    return calls;
}

void RecordObjectSound(SObjectSoundCall::EKind kind, int first, int second, const CVector3& position, bool flag,
                       CAnimObject* object) {
    // The object is kept as a bare pointer, neither owned nor kept alive by the record.
    ObjectSoundRecord().push_back(SObjectSoundCall{kind, first, second, position, flag, object});
}

} // namespace

void PlayImpactSound(unsigned short sound, unsigned short variant, const CVector3& position, bool flag) {
    RecordObjectSound(SObjectSoundCall::IMPACT, sound, variant, position, flag, nullptr);
}

void PlayEnemyMovement(unsigned short opcode, int argument, CAnimObject* object) {
    RecordObjectSound(SObjectSoundCall::ENEMY_MOVEMENT, opcode, argument, CVector3(), false, object);
}

void PlayAnimTriggeredSound(int id, CAnimObject* object) {
    RecordObjectSound(SObjectSoundCall::ANIM_TRIGGERED, id, 0, CVector3(), false, object);
}

void PlayReloadSound(int id, CAnimObject* object) {
    RecordObjectSound(SObjectSoundCall::RELOAD, id, 0, CVector3(), false, object);
}

// Returns the live list, not a copy: later sounds appear in it, and may invalidate iterators and
// references to its elements.
const std::vector<SObjectSoundCall>& ObjectSoundCalls() {
    return ObjectSoundRecord();
}

void ClearObjectSoundCalls() {
    ObjectSoundRecord().clear();
}
