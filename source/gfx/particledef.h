#pragma once
// Particle definitions: the authored description of one effect, one level contents record each
// (type 18 procedural, type 19 mesh). The particle manager (psmanager.h) wraps every record at level
// load in a `CProcParticleDef` or `CMeshParticleDef`, which loads the effect's texture or mesh,
// clamps the record's values in place and answers what the systems ask.
//
// The record is the storage. A definition keeps a pointer to its record and reads the first value
// of a property on every use; its setters write that value back in place (in the loaded table's
// word order), so a change made through one system is seen by every system of the definition, the
// live ones included.
//
// Trust. Both record types have 50 properties. A record with fewer, or with a property that holds no
// value, is refused at `Init` with one message naming its CRC: `IsValid` is then false and the
// manager makes no system of it. A texture or mesh file that is missing or fails its check leaves the
// definition inert: its systems live their lives and draw nothing (`GetTexture` / `GetMesh` null).
//
// Main thread (level load and the game loop).

#include "platform/types.h"

struct LevelFileContentsStruct_;
class CProcParticleDef;
class CMeshParticleDef;
class CStaticMesh;
namespace Prism {
class TAR;
}

// Properties of a procedural definition (type 18). Colours are integers whose low byte is used;
// alphas are on a 0-128 scale; positions, velocities and the acceleration are floats.
enum EProcParticleProperty : int {
    PPD_CRC = 0,
    PPD_PRIORITY = 1,
    PPD_TEXTURE = 2,
    PPD_RATE = 3,  // particles per burst, at least 1
    PPD_DELAY = 4, // ticks between bursts, at least 1
    PPD_SYSTEM_LIFETIME = 5, // seconds; 0 eternal
    PPD_LOC_MIN = 7,         // x, y, z
    PPD_LOC_MAX = 10,
    PPD_VEL_MIN = 13,
    PPD_VEL_MAX = 16,
    PPD_ACCELERATION = 19, // world space
    PPD_BIRTH_COLOUR_A = 22,
    PPD_BIRTH_ALPHA_A = 25,
    PPD_DEATH_COLOUR_A = 26,
    PPD_DEATH_ALPHA = 29,
    PPD_RENDER_TYPE = 30,
    PPD_WIDTH_MIN = 31,
    PPD_WIDTH_MAX = 32,
    PPD_HEIGHT_MIN = 33,
    PPD_HEIGHT_MAX = 34,
    PPD_GROWTH = 35,
    PPD_PARTICLE_LIFETIME = 36, // seconds
    PPD_SPIN_MIN = 37,          // turns per second; no spin at all when 0
    PPD_SPIN_MAX = 38,
    PPD_BIRTH_COLOUR_B = 39,
    PPD_DEATH_COLOUR_B = 42,
    PPD_BIRTH_ALPHA_B = 45,
    PPD_NO_FOG = 46,
    PPD_FADE_IN = 47,
    PPD_FADE_OUT = 48,
    PPD_DRAW_BIAS = 49,
    PPD_COUNT = 50,
};

// Properties of a mesh definition (type 19); floats unless noted.
enum EMeshParticleProperty : int {
    MPD_CRC = 0,
    MPD_PRIORITY = 1,
    MPD_MESH = 2,
    MPD_MAX_PARTICLES = 3, // unsigned
    MPD_SYSTEM_LIFE = 4,
    MPD_SYSTEM_LIFE_VARIANCE = 5,
    MPD_PARTICLE_LIFE = 6,
    MPD_PARTICLE_LIFE_VARIANCE = 7,
    MPD_EMIT_INTERVAL = 8,
    MPD_EMIT_COUNT = 9,
    MPD_START_POS = 10,
    MPD_START_BOX = 13,
    MPD_START_DIR = 16,
    MPD_DIR_SPREAD = 19,
    MPD_START_SPEED = 20,
    MPD_START_SPEED_VARIANCE = 21,
    MPD_ACCEL = 22,
    MPD_DAMPING = 25,
    MPD_YAW = 26,   // start, variance; the rate and its variance at 32, 33
    MPD_PITCH = 28, // rate at 34
    MPD_ROLL = 30,  // rate at 36
    MPD_YAW_RATE = 32,
    MPD_PITCH_RATE = 34,
    MPD_ROLL_RATE = 36,
    MPD_SCALE_START = 38,
    MPD_SCALE_START_VARIANCE = 39,
    MPD_SCALE_END = 40,
    MPD_SCALE_END_VARIANCE = 41,
    MPD_START_COLOUR = 42,
    MPD_END_COLOUR = 46,
    MPD_COUNT = 50,
};

class CParticleDef {
public:
    enum EType : u32 { TYPE_NONE = 0, TYPE_PROCEDURAL = 1, TYPE_MESH = 2 };

    CParticleDef() = default;
    CParticleDef(const CParticleDef&) = delete;
    CParticleDef& operator=(const CParticleDef&) = delete;
    virtual ~CParticleDef() = default;

    // Stores the record; refuses (not valid, one message) a record too short for its type.
    virtual void Init(LevelFileContentsStruct_* record);
    virtual bool IsValid() const { return m_pRecord != nullptr; }
    virtual unsigned Crc() const { return 0; }
    virtual CProcParticleDef* AsProcDef() { return nullptr; }
    virtual const CProcParticleDef* AsProcDef() const { return nullptr; }
    virtual CMeshParticleDef* AsMeshDef() { return nullptr; }
    virtual const CMeshParticleDef* AsMeshDef() const { return nullptr; }
    virtual CParticleDef* AsPrismDef() { return nullptr; }
    virtual const CParticleDef* AsPrismDef() const { return nullptr; }

    u32 GetType() const { return m_type; }
    const LevelFileContentsStruct_* GetRecord() const { return m_pRecord; }

    // The first value of property `n` (0 when the record does not hold it; a valid record holds all).
    u32 Word(int n) const;
    s32 Int(int n) const { return static_cast<s32>(Word(n)); }
    float Float(int n) const;
    // Writes the first value of property `n` in place (nothing when the record does not hold it).
    void SetWord(int n, u32 value);
    void SetInt(int n, s32 value) { SetWord(n, static_cast<u32>(value)); }
    void SetFloat(int n, float value);
    // The pool priority (property 1).
    s32 GetPriority() const { return Int(1); }

protected:
    // True when the record has `count` properties, each with a value; else one message naming the
    // record's CRC and false. `kind` names the record type in the message.
    bool CheckRecord(LevelFileContentsStruct_* record, int count, const char* kind);

    u32 m_type = TYPE_NONE;
    LevelFileContentsStruct_* m_pRecord = nullptr;
};

class CProcParticleDef : public CParticleDef {
public:
    ~CProcParticleDef() override;
    // Stores and checks the record, loads the texture (inert without one), then applies the setters
    // in the order delay, rate, position minimum and maximum, velocity minimum and maximum.
    void Init(LevelFileContentsStruct_* record) override;
    unsigned Crc() const override { return ObjectType(); }
    CProcParticleDef* AsProcDef() override { return this; }
    const CProcParticleDef* AsProcDef() const override { return this; }

    unsigned ObjectType() const { return Word(PPD_CRC); }
    // The effect's texture; null for an inert definition.
    Prism::TAR* GetTexture() const { return m_pTexture; }

    void SetEmitDelay(int ticks);  // below 1 becomes 1
    void SetEmitRate(int count);   // below 1 becomes 1
    void SetPartLifetime(float seconds); // below 0 becomes 0
    // The minimum is written first, raising the maximum to it; the maximum then lowers the minimum.
    void SetLocMin(float x, float y, float z);
    void SetLocMax(float x, float y, float z);
    void SetVelMin(float x, float y, float z);
    void SetVelMax(float x, float y, float z);

private:
    void SetMin(int minIndex, int maxIndex, float x, float y, float z);
    void SetMax(int minIndex, int maxIndex, float x, float y, float z);
    void LoadTexture();

    void* m_pShapeFile = nullptr;
    Prism::TAR* m_pTexture = nullptr;
};

class CMeshParticleDef : public CParticleDef {
public:
    ~CMeshParticleDef() override;
    // Stores and checks the record, loads the mesh (inert without one), then applies the setters in
    // property order.
    void Init(LevelFileContentsStruct_* record) override;
    unsigned Crc() const override { return ObjectType(); }
    CMeshParticleDef* AsMeshDef() override { return this; }
    const CMeshParticleDef* AsMeshDef() const override { return this; }

    unsigned ObjectType() const { return Word(MPD_CRC); }
    CStaticMesh* GetMesh() const { return m_pMesh; }

    void SetSystemLife(float life, float variance);
    void SetParticleLife(float life, float variance);
    void SetEmission(float interval, float count);
    void SetStartPos(float x, float y, float z);
    void SetStartBox(float x, float y, float z);
    void SetStartDir(float x, float y, float z, float spread);
    void SetStartSpeed(float speed, float variance);
    void SetAccel(float x, float y, float z, float damping);
    void SetYaw(float start, float startVariance, float rate, float rateVariance);
    void SetPitch(float start, float startVariance, float rate, float rateVariance);
    void SetRoll(float start, float startVariance, float rate, float rateVariance);
    void SetScale(float start, float startVariance, float end, float endVariance);
    void SetStartColor(float r, float g, float b, float a);
    void SetEndColor(float r, float g, float b, float a);

private:
    void LoadMesh();

    CStaticMesh* m_pMesh = nullptr;
};
