// Bullets that strike the level geometry: texture swaps, particles, decals, sounds and noise.
#include "source/ai_core/noise.h"
#include "source/compartment/compartment.h"
#include "source/gfx/decals.h"
#include "source/gfx/psmanager.h"
#include "source/gfx/surfacetype.h"
#include "source/object/impactframe.h"
#include "source/object/worldobject.h"
#include "source/sound/soundhelpers.h"
#include "source/volume/cdb_image.h"
#include "source/volume/collision.h"
#include "source/weapons/bullet.h"

// A texture swap is tried first, and when it returns 0 the bullet passes on with no other effect.
// Otherwise the surface index and its table select the particle, the sound and whether the bullet
// goes through, while the decal depends on the bullet being a projectile.
void CWorldObject::HandleBulletCollision(CBullet* bullet, const CCollision& collision) {
    const SClsnContact* contact = collision.GetContacts();
    if (!bullet || !contact) return;
    // The struck triangle: its surface index, and beside it a signed texture-swap index (negative:
    // none; a swap index also means the surface is in table 2).
    const CDBTri* triangle = SClsnContact::UserPointer<const CDBTri>(contact->m_userData);
    // These defaults stand when the contact carries no triangle: no swap, and surface 0 looked up
    // in table 2.
    s16 swap = -1;
    u16 surface = 0;
    bool table2 = true;
    if (triangle) {
        // Only the low 16 bits count, read as signed: 0xFFFF becomes -1 and skips the swap.
        swap = static_cast<s16>(static_cast<u16>(triangle->flags));
        surface = triangle->surface;
        table2 = triangle->UsesTable2();
    }

    if (swap >= 0) {
        const CCDBObject* struck = SClsnContact::UserPointer<const CCDBObject>(contact->m_userData2);
        for (SNode* node = m_pLoadedHead; node; node = node->next) {
            CCompartment* compartment = node->compartment;
            if (!compartment->GetEmbeddedCDB() || &compartment->GetEmbeddedCDBObject() != struck) continue;
            if (compartment->DoTextureSwap(swap) == 0) {
                bullet->Penetrate(collision);
                return;
            }
            // A non-zero result leaves the hit to the ordinary effects below, as when no
            // compartment matches.
            break;
        }
    }

    CVector3 direction;
    bullet->GetForward(direction);
    const CVector3& normal = contact->m_normal;
    const CMatrix frame = MakeImpactFrame(direction, normal, contact->m_point, 0.9999f);

    const bool projectile = bullet->AsProjectile() != nullptr;
    const bool shootThrough = CSurfaceType::IsShootThru(surface, table2);
    if (projectile || shootThrough) {
        if (const u32 particle = CSurfaceType::GetParticleCRC(surface, table2)) {
            if (IParticleSystem* system = CPSManager::Create(particle, true)) system->SetTMLocalToWorld(frame);
        }
    }
    // The flag is true when the bullet travels along the normal, striking the face from behind; a
    // head-on hit gives a negative dot product, so false.
    if (projectile) CDecalManager::GetSingleton()->AddBulletDecal(collision, normal.Dot(direction) > 0.0001f);
    // Index 0 also means no noise for the AI.
    if (const u16 sound = CSurfaceType::GetSoundIndex(surface, table2)) {
        PlayBackgroundImpactSound(bullet, sound);
        ISceneNode* firer = bullet->GetFiredBy();
        MakeNoise(this, firer ? firer->GetAIObject() : nullptr, contact->m_point, 4, 0.6f, false, 2);
    }
    if (shootThrough) bullet->Penetrate(collision);
}
