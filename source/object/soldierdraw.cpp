// Soldiers: drawing (team flag, body, head, attachments, muzzle flashes, shadow) and the save-point
// record.
#include "source/object/animobject.h"

#include "lib/prism/drawimmediate.h"
#include "lib/system/mathfun.h"
#include "source/Character/mesh.h"
#include "source/UserInterface/headsupdisplay.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/prismmatrix.h"
#include "source/display/viewport.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/sprite.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/debugmsg.h"
#include "source/weapons/weapon.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace soldier_draw {

// Queues the soldier's parts into the render bins, and writes or restores the soldier's state at a
// save point. Draw mostly adds commands instead of drawing at once; their execute functions run
// later and get only a few 32-bit words, so pointers are packed into those. The flag, the head's
// second pass and translucent models are sorted into the translucent bin, the rest goes to the
// animated and static bins. SerializeSaveData runs one sequence of fields in both directions and
// checks the collision id, the position and the team before it uses what it read.
constexpr float kFlagHeight = 1.8f;
constexpr float kFlagHalfWidth = 0.3f;
constexpr float kFlagTop = 0.3f;
constexpr float kFlagUV = 0.97f;
constexpr float kFlagFullAlphaBeyond = 8.0f;
constexpr float kFlagHiddenBelow = 1.5f;
// The ramp between the two distances above: 255 / (8.0 - 1.5) = 39.23077, and 1.5 * 39.23077 =
// 58.8462. If either distance changes, both numbers must be worked out again.
constexpr float kFlagAlphaSlope = 39.23077f;
constexpr float kFlagAlphaOffset = 58.8462f;
constexpr float kDefaultPerspective = 1.428148f; // 1 / tan 35 degrees
constexpr int kMaxCollisionId = 44;
constexpr int kMaxAITeam = 2;
constexpr int kFirstBehavior = 1;
constexpr int kLastBehavior = 10;
constexpr unsigned short kEventTeamChanged = 377;

// Script data words the save record keeps.
constexpr int kWordReal0 = 0;
constexpr int kWord10 = 10;
constexpr int kWordGagActive = 11;
constexpr int kWordGagId = 12;
constexpr int kWordGagValue = 13;
constexpr int kWordRestored = 14;
constexpr int kWord15 = 15;

// One drawer shared by the soldiers. It is null before InitFlagDrawer and after
// ShutdownFlagDrawer, and DrawTeamFlag then draws nothing.
Prism::DrawTextured* g_flagDrawer = nullptr;

CMatrix FromTransform(const Prism::Transform& t) {
    CMatrix m;
    // Row i / 4, column i % 4: element 6 comes from t.m[1][2].
    for (int i = 0; i < 16; ++i) m.m[i] = t.m[i / 4][i % 4];
    return m;
}

void ExecuteTeamFlag(CDrawContext& context, u32* data) {
    // Runs when the bin is drawn, not when it is filled, so the soldier must still exist then.
    if (CSoldierObject* soldier = ptr32<CSoldierObject>::from_word(data[0]).get()) soldier->DrawTeamFlag(context);
}

// The script data words of a soldier, or null; `count` words.
u32* ScriptWords(CSoldierObject& soldier, int& count) {
    // Zeroed first, so that each way to a null result also reports 0 words.
    count = 0;
    BSObject* script = soldier.GetScriptObject();
    BSGO_Basic* go = script ? script->m_pGameObject.Get() : nullptr;
    u32* words = go ? go->GetScriptData() : nullptr;
    if (words) count = go->GetScriptWordCount();
    return words;
}

// One script word through the stream: a word the soldier lacks travels as a scratch value, so the
// stream keeps its layout.
void SerializeWord(u32* words, int count, int index, int bits) {
    unsigned scratch = 0;
    unsigned& value = words && index < count ? words[index] : scratch;
    if (bits < 32) {
        // Only the low bits travel: for 3 bits the mask is (1 << 3) - 1 = 7. A width of 32 needs
        // the other branch, because shifting a 32-bit value by 32 is undefined.
        unsigned low = value & ((1u << bits) - 1u);
        g_GameSettings.SerializeValue(low, bits);
        // Masked again because the stream sign-extends: a 3-bit 5 comes back as 0xFFFFFFFD, and
        // the mask makes it 5 again. The word's upper bits end up as 0.
        if (g_GameSettings.SerializingIn()) value = low & ((1u << bits) - 1u);
    } else {
        g_GameSettings.SerializeValue(value, 32);
    }
}

// Runs one queued model of an attached mesh: data {mesh, model index}, unlit.
void ExecuteAttachedPart(CDrawContext& context, u32* data) {
    CStaticMesh* mesh = ptr32<CStaticMesh>::from_word(data[0]).get();
    if (!mesh) return;
    mesh->SetFrame(0);
    u32 draw[4];
    CStaticMesh::DrawData(draw, mesh, CStaticMesh::COMPUTATION_UNLIT, nullptr, static_cast<int>(data[1]));
    CStaticMesh::DrawMesh(context, draw);
}

// Queues a mesh placed by `placed`: its model 0 in the static bin, its model 1 in the translucent
// bin by its distance from the camera.
void QueueAttachedMesh(CDrawContext& context, CStaticMesh* mesh, const CMatrix& placed) {
    if (!mesh) return;
    // Both commands below are placed by this matrix. The earlier one is put back at the end, so
    // that commands queued later are not placed by this mesh.
    const CMatrix* saved = context.SetQueuedModelMatrix(&placed);
    DrawCommand command;
    command.data[0] = ptr32<CStaticMesh>(mesh).word();
    command.execute = &ExecuteAttachedPart;
    if (mesh->GetModel(0)) {
        command.data[1] = 0;
        context.AddCommand(RENDER_BIN_STATIC, command);
    }
    if (mesh->GetModel(1)) {
        CVector3 eye;
        if (const CCamera* camera = context.GetCamera()) camera->GetPosition(eye);
        const float distance = eye.DistanceSquared(placed.GetPos());
        // The squared distance becomes an integer sort key: 10 units away gives 100. 4294967040 is
        // the largest float below 2^32; from there on the key is capped, because converting a
        // float too large for u32 is undefined. A distance that is not a number fails both
        // comparisons and gives 0.
        command.key1 = distance >= 4294967040.0f ? 0xFFFFFFFFu : static_cast<u32>(distance > 0.0f ? distance : 0.0f);
        command.data[1] = 1;
        context.AddCommand(RENDER_BIN_TRANSLUCENT, command);
    }
    context.SetQueuedModelMatrix(saved);
}

bool Finite(const CVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace soldier_draw

// --- the flag drawer --------------------------------------------------------------------------------

void CSoldierObject::InitFlagDrawer() {
    // A second call keeps the first drawer.
    if (soldier_draw::g_flagDrawer) return;
    auto* drawer = new Prism::DrawTextured;
    if (!drawer) return;
    Prism::GeoPrimState& state = drawer->GetState();
    state.SetPrimitiveType(Prism::PT_TRIANGLESTRIP);
    state.SetShading(Prism::S_GOURAUD);
    state.SetTextureEnable(true);
    state.SetAlphaBlendMode(Prism::ABM_BLEND);
    state.SetTransparencyMethod(Prism::TM_ALPHA);
    state.SetZWritesEnable(true);
    state.SetDepthTestMethod(Prism::DTM_LESS);
    state.SetAlphaCompareValue(0);
    // Without culling the flag shows whichever way its strip is wound.
    state.SetCullEnable(false);
    drawer->Init();
    soldier_draw::g_flagDrawer = drawer;
}

void CSoldierObject::ShutdownFlagDrawer() {
    // The drawer lets go of the icon's texture before it is destroyed. Deleting null does nothing,
    // so a second shutdown does no harm.
    if (soldier_draw::g_flagDrawer) soldier_draw::g_flagDrawer->SetTexture(nullptr);
    delete soldier_draw::g_flagDrawer;
    soldier_draw::g_flagDrawer = nullptr;
}

// --- drawing -------------------------------------------------------------------------------------------

void CSoldierObject::Draw(CDrawContext& context) {
    // The cheat hides the flag, the body and the head; attachments, muzzle flashes and the shadow
    // are still drawn.
    const bool invisible = g_cheats.IsOn(CHEAT_INVISIBLE_SOLDIERS);
    // Queued before the animation test, so the flag shows even in a frame whose body is skipped.
    if (!invisible && ShouldDrawFlag(context)) {
        DrawCommand flag;
        flag.data[0] = ptr32<CSoldierObject>(this).word();
        flag.execute = &soldier_draw::ExecuteTeamFlag;
        context.AddCommand(RENDER_BIN_TRANSLUCENT, flag);
    }
    if (!m_animUpdated) {
        DebugMsg("CSoldierObject::Draw(): animation for 0x%08x has not been updated.\n"
                 "                        Skipping draw that would result in a frame of still pose.\n\n",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
        // Leaving here keeps m_mmgFiredThisFrame set, so a mounted gun's flash waits for the next
        // frame that is drawn.
        return;
    }
    // When no fade runs, the shadow keeps its last alpha.
    if (m_fadeManager.AreFading()) m_shadowAlpha = m_fadeManager.GetShadowAlphaScale();

    if (!invisible) {
        CAnimObject::Draw(context);
        if (Norv::Character::Mesh* head = m_headMesh.Get()) {
            const CMatrix* saved = context.SetQueuedModelMatrix(&m_tmLocalToWorld);
            DrawCommand command;
            command.data[0] = ptr32<Norv::Character::Mesh>(head).word();
            command.data[1] = ptr32<CAnimObject>(this).word();
            // 1 marks the head's first pass; the second one, queued below into the translucent
            // bin, carries 0.
            command.data[2] = 1;
            command.execute = &CAnimObject::DrawMesh;
            context.AddCommand(RENDER_BIN_ANIMATED, command);
            if (!head->IsAllNormal()) {
                // Sorted by the squared distance from the camera to the head's sphere as posed.
                COORD3 centre = {0.0f, 0.0f, 0.0f};
                float radius = 0.0f;
                head->GetBoundingSphere(centre, radius);
                CVector3 point(centre.x, centre.y, centre.z);
                const Prism::Transform* joints = m_skeleton.GetJointTransforms();
                // Joint 1 takes the sphere's centre into the pose and the soldier's matrix takes
                // it into the world, where it can be compared with the camera. A skeleton with
                // fewer than two joints skips the first step.
                if (joints && m_skeleton.GetJointCount() > 1) point = soldier_draw::FromTransform(joints[1]).TransformPoint(point);
                point = m_tmLocalToWorld.TransformPoint(point);
                CVector3 eye;
                if (const CCamera* camera = context.GetCamera()) camera->GetPosition(eye);
                command.key1 = SecondPassKey((point - eye).Length());
                command.data[2] = 0;
                context.AddCommand(RENDER_BIN_TRANSLUCENT, command);
            }
            context.SetQueuedModelMatrix(saved);
        }
    }

    CWeapon* current = GetCurrentWeapon();
    for (SAttachPoint& a : m_attachPoints) {
        // An inactive point keeps its object but does not show it, and without a bone there is
        // nowhere to place it.
        if (!a.inUse || a.inactive || !a.object || !a.boneMatrix) continue;
        CMatrix onBone;
        onBone.Multiply(soldier_draw::FromTransform(*a.boneMatrix), m_tmLocalToWorld);
        CMatrix placed = onBone;
        if (a.hasOffset) placed.Multiply(a.offset, onBone);
        if (a.isMesh) {
            soldier_draw::QueueAttachedMesh(context, static_cast<CStaticMesh*>(a.object), placed);
            continue;
        }
        auto* object = static_cast<CStaticObject*>(a.object);
        // Set even when the object is not drawn, so its own matrix still follows the bone.
        object->SetTMLocalToWorld(placed);
        if (object->IsDrawEnabled()) soldier_draw::QueueAttachedMesh(context, object->m_pMesh, placed);
        // Stands outside the draw test above, so the current weapon's flash can show while the
        // weapon itself is switched off.
        if (current && object == static_cast<CStaticObject*>(current)) DrawMuzzleFlash(context, current, false);
    }

    if (m_mmgFiredThisFrame) DrawMuzzleFlash(context, m_mmgWeapon, true);
    // Cleared whether or not a flash was drawn: the first Draw that gets this far uses up the
    // shot, and the gun's pointer is not kept after it.
    m_mmgFiredThisFrame = 0;
    m_mmgObject = nullptr;

    m_shadow.m_alphaScale = m_shadowAlpha;
    m_shadow.Draw(context);
}

// The flag is for team mates only. The player who owns this viewport is looked up, and the first
// match decides; a viewport without a player shows no flag.
bool CSoldierObject::ShouldDrawFlag(CDrawContext& context) const {
    if (!g_bInMultiplayerMode || !g_bTeamDM || g_bMPEndLevel || m_mpTeam < 0) return false;
    const CViewport* viewport = context.GetViewport();
    if (!viewport) return false;
    for (int i = 0; i < g_NumPlayers && i < MAX_LOOP_PLAYERS; ++i) {
        CPlayerObject* player = g_pPlayers[i];
        if (player && player->m_viewportIndex == viewport->m_index) return player->GetTeam() == m_mpTeam;
    }
    return false;
}

int CSoldierObject::TeamFlagAlpha(float d) {
    using namespace soldier_draw;
    if (d > kFlagFullAlphaBeyond) return 255;
    // A distance of 4 gives 4 * 39.23077 - 58.8462 = 98.08, so alpha 98, and 1.5 gives 0. The
    // result -1 differs from alpha 0 in that the caller then draws nothing.
    if (d >= kFlagHiddenBelow) return MathFunTruncToInt(d * kFlagAlphaSlope - kFlagAlphaOffset);
    return -1; // also NaN
}

void CSoldierObject::DrawTeamFlag(CDrawContext& context) {
    using namespace soldier_draw;
    if (!g_bInMultiplayerMode || g_bMPEndLevel) return;
    CSprite* icon = m_mpTeam == 0 ? g_pAlliedIcon : m_mpTeam == 1 ? g_pJapaneseIcon : nullptr;
    const CCamera* camera = context.GetCamera();
    if (!icon || !camera) return;
    CVector3 eye, forward;
    camera->GetPosition(eye);
    camera->GetForward(forward);
    CMatrix flag = m_tmLocalToWorld;
    flag.PreTranslate(CVector3(0.0f, 0.0f, kFlagHeight));
    const CVector3 at = flag.GetPos();
    // At an extent of 0.7002, the tangent of 35 degrees, the factor is 1. An extent half as wide
    // halves d, so the flag fades as if the soldier stood at half the distance.
    const float d = (at - eye).Length() * camera->m_horizontalExtent * kDefaultPerspective;
    const int alpha = TeamFlagAlpha(d);
    if (alpha < 0) return;
    m_lastFlagAlpha = alpha;
    ++m_flagDraws;

    // Facing the camera, upright.
    CVector3 front = -forward;
    const CVector3 up(0.0f, 0.0f, 1.0f);
    CVector3 right = front.Cross(up);
    // Looking straight up or down makes front parallel to up and the cross product zero, which
    // cannot be normalised; the x axis stands in.
    if (right.LengthSquared() < 1e-8f) right = CVector3(1.0f, 0.0f, 0.0f);
    right.Normalize();
    // A strip over the two halves: top left, top right, bottom left, bottom right.
    const CVector3 corners[4] = {at + right * -kFlagHalfWidth + up * kFlagTop, at + right * kFlagHalfWidth + up * kFlagTop,
                                 at + right * -kFlagHalfWidth, at + right * kFlagHalfWidth};
    const COORD2 uvs[4] = {{0.0f, 0.0f}, {kFlagUV, 0.0f}, {0.0f, kFlagUV}, {kFlagUV, kFlagUV}};
    if (!g_flagDrawer) return;
    // White, with alpha in the low byte: alpha 98 gives 0xFFFFFF62. TeamFlagAlpha stays within
    // 255, so it cannot spill into the colour.
    const Prism::Colour colour = 0xFFFFFF00u | static_cast<u32>(alpha);
    g_flagDrawer->SetTexture(icon->GetTexture());
    // The corners are already world positions, so the model matrix must not move them again.
    MATRIX4 identity = {};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    g_flagDrawer->SetModelMatrix(identity);
    g_flagDrawer->Begin(Prism::PT_TRIANGLESTRIP);
    for (int i = 0; i < 4; ++i) g_flagDrawer->AddVertex(COORD3{corners[i].x, corners[i].y, corners[i].z}, colour, uvs[i]);
    g_flagDrawer->End();
    // Flushed now, because the drawer is shared and the next soldier's flag may set another
    // texture.
    g_flagDrawer->InternalFlush();
}

// --- the save-point record ---------------------------------------------------------------------------

void CSoldierObject::SerializeSaveData() {
    using namespace soldier_draw;
    // Writing and reading share the lines below. A branch that decides which fields travel must
    // test a value that went through the stream, never this soldier's own state, or the two
    // directions fall out of step.
    CGameSettings& settings = g_GameSettings;
    const bool reading = settings.SerializingIn();
    int count = 0;
    u32* words = ScriptWords(*this, count);

    // 1. Script data.
    SerializeWord(words, count, kWordReal0, 32);
    SerializeWord(words, count, kWord10, 32);

    // 2. Pushing and the collision id; an id the game does not know keeps the current one.
    bool pushed = m_canBePushed != 0;
    settings.SerializeValue(pushed);
    // A collision id of -1 travels as 0xFF in the eight bits.
    unsigned id = static_cast<unsigned>(GetCollisionId()) & 0xFFu;
    settings.SerializeValue(id, 8);
    id &= 0xFFu; // the stream sign-extends what it reads
    if (reading) {
        m_canBePushed = pushed ? 1 : 0;
        // Tested before the range check, which would refuse 255 as an unknown id instead of
        // restoring -1.
        if (id == 0xFFu) {
            SetCollisionId(static_cast<EClsnId>(-1));
        } else if (id > kMaxCollisionId) {
            DebugMsg("CSoldierObject::SerializeSaveData: collision id %u is not a game id; %d kept\n", id,
                     static_cast<int>(GetCollisionId()));
        } else {
            SetCollisionId(static_cast<EClsnId>(id));
        }
    }

    // 3. The gag pose, or where the soldier stands.
    unsigned gagBit = words && kWordGagActive < count ? words[kWordGagActive] != 0 : 0u;
    // When reading, gagBit holds the saved flag from here on, and the branches below follow that.
    settings.SerializeValue(gagBit, 1);
    // A single set bit comes back sign-extended as 0xFFFFFFFF; the mask makes it 1.
    gagBit &= 1u;
    if (reading && words && kWordGagActive < count) words[kWordGagActive] = gagBit;
    const bool gag = gagBit != 0;
    // When reading, these are only starting values that the stream overwrites.
    CVector3 position = gag ? m_gagPosition : m_tmLocalToWorld.GetPos();
    float yaw = gag ? m_gagRotation : m_yaw;
    if (gag) {
        // These three words are in the record only with the gag bit set. A soldier without script
        // data still takes them off the stream, as scratch values.
        SerializeWord(words, count, kWordGagId, 32);
        SerializeWord(words, count, kWordGagValue, 8);
        SerializeWord(words, count, kWord15, 3);
    }
    settings.SerializeValue(position);
    settings.SerializeValue(yaw);
    if (reading) {
        // One bad number refuses the position and the rotation together, so that it cannot get
        // into the soldier's matrix.
        if (Finite(position) && std::isfinite(yaw)) {
            if (gag) {
                m_gagPosition = position;
                m_gagRotation = yaw;
                // The gag value is word 13 and the gag id word 12, so testing the higher index
                // covers both.
                if (words && kWordGagValue < count) {
                    m_gagId = static_cast<s32>(words[kWordGagId]);
                    m_gagValue = static_cast<s32>(words[kWordGagValue]);
                }
            }
            SetPosition(COORD3{position.x, position.y, position.z});
            SetRotation(yaw);
        } else {
            DebugMsg("CSoldierObject::SerializeSaveData: a position that is not a number; the soldier stays\n");
        }
        // 4. Restored.
        if (words && kWordRestored < count) words[kWordRestored] = 1;
    }

    // 5. Weapon and prop visibility.
    CWeapon* weapon = GetCurrentWeapon();
    CStaticObject* prop = GetAttachedObjectAt("JO_prop");
    bool hasWeapon = weapon != nullptr;
    bool hasProp = prop != nullptr;
    settings.SerializeValue(hasWeapon);
    settings.SerializeValue(hasProp);
    // After reading, this is the saved flag. A record with a weapon, read by a soldier without
    // one, still has its drawn bit taken off the stream and dropped, which keeps the prop's bit in
    // its place.
    if (hasWeapon) {
        bool drawn = weapon && weapon->IsDrawEnabled();
        settings.SerializeValue(drawn);
        if (reading && weapon) weapon->SetDrawEnabled(drawn);
    }
    if (hasProp) {
        bool drawn = prop && prop->IsDrawEnabled();
        settings.SerializeValue(drawn);
        if (reading && prop) prop->SetDrawEnabled(drawn);
    }

    // 6. AI behaviours.
    for (int type = kFirstBehavior; type <= kLastBehavior; ++type) {
        const auto behavior = static_cast<EBehaviorType>(type);
        // Without an AI object the ten behaviours are written as off, and when reading their bits
        // are taken and ignored.
        bool enabled = m_pAIObject && m_pAIObject->IsBehaviorEnabled(behavior);
        settings.SerializeValue(enabled);
        if (reading && m_pAIObject) {
            if (enabled)
                m_pAIObject->EnableBehavior(behavior);
            else
                m_pAIObject->DisableBehavior(behavior);
        }
    }

    // 7. The AI team; a team other than the trigger's is announced to the script.
    unsigned team = m_pAIObject ? m_pAIObject->GetTeam() & 7u : 0u;
    settings.SerializeValue(team, 3);
    team &= 7u;
    if (reading && m_pAIObject) {
        // Three bits can hold 0 to 7, but only 0 to 2 are teams.
        if (team > static_cast<unsigned>(kMaxAITeam)) {
            DebugMsg("CSoldierObject::SerializeSaveData: AI team %u is not a team; %u kept\n", team,
                     static_cast<unsigned>(m_pAIObject->GetTeam()));
            // The team is the last field of the record, so leaving here does not put the stream
            // out of step.
            return;
        }
        // Set before the script event, so that its handler already finds the new team.
        m_pAIObject->SetTeam(static_cast<u8>(team));
        BSObject* script = GetScriptObject();
        TriggerObject* trigger = script ? script->m_pTriggerObject : nullptr;
        if (trigger && trigger->GetInt("Team") != static_cast<int>(team))
            TriggerScriptEvent(kEventTeamChanged, reinterpret_cast<void*>(static_cast<uintptr_t>(team)), false);
    }
}
