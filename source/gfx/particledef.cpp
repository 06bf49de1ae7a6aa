// Particle definitions: record checks, texture and mesh loading, the clamping setters.
#include "source/gfx/particledef.h"

#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/system/tlt.h"

#include <algorithm>
#include <bit>

namespace particledef {
namespace {

// The address of property `n`'s first value, null when the record does not hold one.
u32* first_value(LevelFileContentsStruct_* record, int n) {
    // A null record answers null here, so callers need no test of their own: `Word` then reads 0
    // and `SetWord` writes nothing.
    if (!record) return nullptr;
    const LevelFileFields_* field = record->GetField(n);
    // A property that is present but holds no values counts as absent, since `Values()` would have
    // no first word to point at.
    if (!field || field->m_count == 0) return nullptr;
    // The cast gives back a writable address inside the record itself, which is how `SetWord`
    // changes the authored value in place instead of a copy.
    return const_cast<u32*>(field->Values());
}

// Limits one colour or alpha component to 0-255, for example 300 to 255 and -5 to 0.
float clamp_colour(float v) {
    return std::clamp(v, 0.0f, 255.0f);
}

} // namespace
} // namespace particledef

// --- the base ----------------------------------------------------------------------------------

void CParticleDef::Init(LevelFileContentsStruct_* record) {
    // Keeps the pointer without checking it. The procedural and mesh kinds replace this method and
    // store null when `CheckRecord` refuses, which is the state `IsValid` tests.
    m_pRecord = record;
}

// Looks for the lowest-numbered property that is absent or empty and keeps its index in `missing`,
// where -1 means none was found. The record is only read. A null record is refused without a
// message, as there is nothing to name.
bool CParticleDef::CheckRecord(LevelFileContentsStruct_* record, int count, const char* kind) {
    if (!record) return false;
    int missing = -1;
    // In a short record the first absent property has the index equal to the field count: 47
    // fields are properties 0 to 46, so 47 is reported.
    if (record->m_fieldCount < static_cast<u32>(count)) {
        missing = static_cast<int>(record->m_fieldCount);
    } else {
        // The second condition ends the scan at the first hole, so one refusal gives one message
        // however many values are lacking.
        for (int n = 0; n < count && missing < 0; ++n)
            if (!particledef::first_value(record, n)) missing = n;
    }
    if (missing < 0) return true;
    // The CRC is itself property 0 and may be the value that is missing; the message then shows 0.
    const u32* crc = particledef::first_value(record, 0);
    DebugMsg("WARNING: %s particle definition 0x%08X holds %u properties, property %d has no value: refused\n", kind,
             crc ? *crc : 0u, record->m_fieldCount, missing);
    return false;
}

// A refused definition has a null record, so every property of it reads as 0.
u32 CParticleDef::Word(int n) const {
    const u32* value = particledef::first_value(m_pRecord, n);
    return value ? *value : 0u;
}

float CParticleDef::Float(int n) const {
    // The word holds the float's bit pattern, so it is reinterpreted and not converted: 0x3F800000
    // gives 1.0, where a numeric cast would give 1065353216.0.
    return std::bit_cast<float>(Word(n));
}

// Does nothing when the record or the value is absent, so the setters may be called on a refused
// definition.
void CParticleDef::SetWord(int n, u32 value) {
    if (u32* slot = particledef::first_value(m_pRecord, n)) *slot = value;
}

void CParticleDef::SetFloat(int n, float value) {
    SetWord(n, std::bit_cast<u32>(value));
}

// --- procedural --------------------------------------------------------------------------------

CProcParticleDef::~CProcParticleDef() {
    // The definition owns its texture. For an inert or refused definition the pointer is still
    // null and the delete does nothing.
    delete m_pTexture;
    if (m_pShapeFile) TLT_CloseFile(m_pShapeFile);
}

void CProcParticleDef::Init(LevelFileContentsStruct_* record) {
    // The type is set before the check, so a refused definition still reports its kind; only
    // `IsValid` tells the two apart.
    m_type = TYPE_PROCEDURAL;
    m_pRecord = CheckRecord(record, PPD_COUNT, "procedural") ? record : nullptr;
    if (!m_pRecord) return;
    // A failed load does not end `Init`: the limits below are applied to the record with or
    // without a texture.
    LoadTexture();
    // The authored values are read first: the minimum's setter may raise the stored maximum, and
    // the authored maximum must then still win.
    float authored[12];
    // Relies on the four vectors lying back to back in properties 7 to 18: position minimum,
    // position maximum, velocity minimum, velocity maximum.
    for (int i = 0; i < 12; ++i)
        authored[i] = Float(PPD_LOC_MIN + i);
    SetEmitDelay(Int(PPD_DELAY));
    SetEmitRate(Int(PPD_RATE));
    SetLocMin(authored[0], authored[1], authored[2]);
    // With an authored minimum of 5 and maximum of 3, the call before raised the stored maximum to
    // 5; this one writes 3 again and lowers the minimum to 3.
    SetLocMax(authored[3], authored[4], authored[5]);
    SetVelMin(authored[6], authored[7], authored[8]);
    SetVelMax(authored[9], authored[10], authored[11]);
}

void CProcParticleDef::LoadTexture() {
    const char* name = TLT_GetFieldString(m_pRecord, PPD_TEXTURE);
    if (!name) {
        DebugMsg("WARNING: particle definition 0x%08X names no texture: it draws nothing\n", ObjectType());
        return;
    }
    int size = 0;
    void* file = TLT_LoadFromRepository(name, &size, nullptr);
    if (!file) {
        DebugMsg("WARNING: particle definition 0x%08X: texture %s not found: it draws nothing\n", ObjectType(), name);
        return;
    }
    const SHAPE* first = nullptr;
    // The first entry is looked up only after the check has passed on a non-empty file; otherwise
    // `first` stays null and the texture is refused below.
    if (size > 0 && SHAPE_checkfile(file, static_cast<unsigned>(size), name) == 1) first = SHAPE_entry(file, 0);
    if (!first) {
        DebugMsg("WARNING: particle definition 0x%08X: texture %s refused: it draws nothing\n", ObjectType(), name);
        return;
    }
    m_pTexture = new Prism::TAR(first);
    if (m_pTexture) m_pTexture->SetClampMode(Prism::CM_CLAMP);
}

void CProcParticleDef::SetEmitDelay(int ticks) {
    SetInt(PPD_DELAY, std::max(ticks, 1));
}

void CProcParticleDef::SetEmitRate(int count) {
    SetInt(PPD_RATE, std::max(count, 1));
}

void CProcParticleDef::SetPartLifetime(float seconds) {
    SetFloat(PPD_PARTICLE_LIFETIME, seconds < 0.0f ? 0.0f : seconds);
}

// Works on each axis separately and keeps minimum <= maximum by moving the maximum: setting 4 over
// a stored range of 1 to 2 leaves 4 to 4.
void CProcParticleDef::SetMin(int minIndex, int maxIndex, float x, float y, float z) {
    const float v[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        SetFloat(minIndex + i, v[i]);
        if (Float(maxIndex + i) < v[i]) SetFloat(maxIndex + i, v[i]);
    }
}

// The mirror of `SetMin`: the value just written wins and the minimum gives way, so 1 over a
// stored range of 2 to 6 leaves 1 to 1.
void CProcParticleDef::SetMax(int minIndex, int maxIndex, float x, float y, float z) {
    const float v[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        SetFloat(maxIndex + i, v[i]);
        if (Float(minIndex + i) > v[i]) SetFloat(minIndex + i, v[i]);
    }
}

void CProcParticleDef::SetLocMin(float x, float y, float z) {
    SetMin(PPD_LOC_MIN, PPD_LOC_MAX, x, y, z);
}
void CProcParticleDef::SetLocMax(float x, float y, float z) {
    SetMax(PPD_LOC_MIN, PPD_LOC_MAX, x, y, z);
}
void CProcParticleDef::SetVelMin(float x, float y, float z) {
    SetMin(PPD_VEL_MIN, PPD_VEL_MAX, x, y, z);
}
void CProcParticleDef::SetVelMax(float x, float y, float z) {
    SetMax(PPD_VEL_MIN, PPD_VEL_MAX, x, y, z);
}

// --- mesh --------------------------------------------------------------------------------------

CMeshParticleDef::~CMeshParticleDef() {
    delete m_pMesh;
}

void CMeshParticleDef::Init(LevelFileContentsStruct_* record) {
    m_type = TYPE_MESH;
    m_pRecord = CheckRecord(record, MPD_COUNT, "mesh") ? record : nullptr;
    if (!m_pRecord) return;
    LoadMesh();
    // Each setter gets the authored values as arguments, read before its body runs, and writes the
    // limited ones back to the same properties.
    auto f = [this](int n) { return Float(n); };
    SetSystemLife(f(MPD_SYSTEM_LIFE), f(MPD_SYSTEM_LIFE_VARIANCE));
    SetParticleLife(f(MPD_PARTICLE_LIFE), f(MPD_PARTICLE_LIFE_VARIANCE));
    SetEmission(f(MPD_EMIT_INTERVAL), f(MPD_EMIT_COUNT));
    SetStartPos(f(MPD_START_POS), f(MPD_START_POS + 1), f(MPD_START_POS + 2));
    SetStartBox(f(MPD_START_BOX), f(MPD_START_BOX + 1), f(MPD_START_BOX + 2));
    SetStartDir(f(MPD_START_DIR), f(MPD_START_DIR + 1), f(MPD_START_DIR + 2), f(MPD_DIR_SPREAD));
    SetStartSpeed(f(MPD_START_SPEED), f(MPD_START_SPEED_VARIANCE));
    SetAccel(f(MPD_ACCEL), f(MPD_ACCEL + 1), f(MPD_ACCEL + 2), f(MPD_DAMPING));
    SetYaw(f(MPD_YAW), f(MPD_YAW + 1), f(MPD_YAW_RATE), f(MPD_YAW_RATE + 1));
    SetPitch(f(MPD_PITCH), f(MPD_PITCH + 1), f(MPD_PITCH_RATE), f(MPD_PITCH_RATE + 1));
    SetRoll(f(MPD_ROLL), f(MPD_ROLL + 1), f(MPD_ROLL_RATE), f(MPD_ROLL_RATE + 1));
    SetScale(f(MPD_SCALE_START), f(MPD_SCALE_START_VARIANCE), f(MPD_SCALE_END), f(MPD_SCALE_END_VARIANCE));
    SetStartColor(f(MPD_START_COLOUR), f(MPD_START_COLOUR + 1), f(MPD_START_COLOUR + 2), f(MPD_START_COLOUR + 3));
    SetEndColor(f(MPD_END_COLOUR), f(MPD_END_COLOUR + 1), f(MPD_END_COLOUR + 2), f(MPD_END_COLOUR + 3));
}

void CMeshParticleDef::LoadMesh() {
    const char* name = TLT_GetFieldString(m_pRecord, MPD_MESH);
    if (!name) {
        DebugMsg("WARNING: mesh particle definition 0x%08X names no mesh: it draws nothing\n", ObjectType());
        return;
    }
    int size = 0;
    // Starts as false, so the mesh is built with `true` as its second argument unless the loader
    // sets the flag.
    bool prepared = false;
    void* data = TLT_LoadFromRepository(name, &size, &prepared);
    if (!data) {
        DebugMsg("WARNING: mesh particle definition 0x%08X: mesh %s not found: it draws nothing\n", ObjectType(),
                 name);
        return;
    }
    // A negative size is turned into 0 before the cast, as -1 would become 4294967295 and pass for
    // a huge buffer. A record that fails leaves the mesh null.
    if (!StaticMeshRecordCheck(data, static_cast<u32>(size > 0 ? size : 0), name)) return;
    m_pMesh = new CStaticMesh(static_cast<StaticMesh*>(data), !prepared);
}

void CMeshParticleDef::SetSystemLife(float life, float variance) {
    life = std::max(life, 0.0f);
    // The life must be limited first because it is the variance's upper bound: life 2 with
    // variance 5 stores 2 and 2, so life minus variance cannot go below 0. A life of 0 forces the
    // variance to 0.
    variance = std::min(std::max(variance, 0.0f), life);
    SetFloat(MPD_SYSTEM_LIFE, life);
    SetFloat(MPD_SYSTEM_LIFE_VARIANCE, variance);
}

void CMeshParticleDef::SetParticleLife(float life, float variance) {
    // Written as a negated test so that NaN is replaced as well as 0 and negative values.
    if (!(life > 0.0f)) life = 0.001f;
    variance = std::min(std::max(variance, 0.0f), life);
    SetFloat(MPD_PARTICLE_LIFE, life);
    SetFloat(MPD_PARTICLE_LIFE_VARIANCE, variance);
}

void CMeshParticleDef::SetEmission(float interval, float count) {
    // Keeps the time between emissions above zero. The count below is not rounded, so a fraction
    // such as 0.5 is stored as it is.
    SetFloat(MPD_EMIT_INTERVAL, interval < 0.001f ? 0.001f : interval);
    SetFloat(MPD_EMIT_COUNT, std::max(count, 0.0f));
}

void CMeshParticleDef::SetStartPos(float x, float y, float z) {
    SetFloat(MPD_START_POS, x);
    SetFloat(MPD_START_POS + 1, y);
    SetFloat(MPD_START_POS + 2, z);
}

// Each axis is limited alone: (-1, 2, 0) is stored as (0, 2, 0).
void CMeshParticleDef::SetStartBox(float x, float y, float z) {
    SetFloat(MPD_START_BOX, std::max(x, 0.0f));
    SetFloat(MPD_START_BOX + 1, std::max(y, 0.0f));
    SetFloat(MPD_START_BOX + 2, std::max(z, 0.0f));
}

// The vector is stored as given, neither normalised nor checked for zero length, and the spread is
// not limited either.
void CMeshParticleDef::SetStartDir(float x, float y, float z, float spread) {
    SetFloat(MPD_START_DIR, x);
    SetFloat(MPD_START_DIR + 1, y);
    SetFloat(MPD_START_DIR + 2, z);
    SetFloat(MPD_DIR_SPREAD, spread);
}

void CMeshParticleDef::SetStartSpeed(float speed, float variance) {
    SetFloat(MPD_START_SPEED, speed);
    SetFloat(MPD_START_SPEED_VARIANCE, variance);
}

void CMeshParticleDef::SetAccel(float x, float y, float z, float damping) {
    SetFloat(MPD_ACCEL, x);
    SetFloat(MPD_ACCEL + 1, y);
    SetFloat(MPD_ACCEL + 2, z);
    // Only the damping is limited, 1.5 becoming 1; the acceleration may have either sign.
    SetFloat(MPD_DAMPING, std::clamp(damping, 0.0f, 1.0f));
}

// The start and its variance are neighbours, while the rate pair lies six properties further on
// (26 and 32). Pitch (28 and 34) and roll (30 and 36) follow the same pattern, and no angle or
// rate is limited.
void CMeshParticleDef::SetYaw(float start, float startVariance, float rate, float rateVariance) {
    SetFloat(MPD_YAW, start);
    SetFloat(MPD_YAW + 1, startVariance);
    SetFloat(MPD_YAW_RATE, rate);
    SetFloat(MPD_YAW_RATE + 1, rateVariance);
}

void CMeshParticleDef::SetPitch(float start, float startVariance, float rate, float rateVariance) {
    SetFloat(MPD_PITCH, start);
    SetFloat(MPD_PITCH + 1, startVariance);
    SetFloat(MPD_PITCH_RATE, rate);
    SetFloat(MPD_PITCH_RATE + 1, rateVariance);
}

void CMeshParticleDef::SetRoll(float start, float startVariance, float rate, float rateVariance) {
    SetFloat(MPD_ROLL, start);
    SetFloat(MPD_ROLL + 1, startVariance);
    SetFloat(MPD_ROLL_RATE, rate);
    SetFloat(MPD_ROLL_RATE + 1, rateVariance);
}

void CMeshParticleDef::SetScale(float start, float startVariance, float end, float endVariance) {
    // Both scales are raised to 0 before they serve as upper bounds for their variances: start 1
    // with variance 3 stores 1 and 1, so start minus variance stays at 0 or above.
    start = std::max(start, 0.0f);
    end = std::max(end, 0.0f);
    SetFloat(MPD_SCALE_START, start);
    SetFloat(MPD_SCALE_START_VARIANCE, std::min(std::max(startVariance, 0.0f), start));
    SetFloat(MPD_SCALE_END, end);
    SetFloat(MPD_SCALE_END_VARIANCE, std::min(std::max(endVariance, 0.0f), end));
}

void CMeshParticleDef::SetStartColor(float r, float g, float b, float a) {
    const float v[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i)
        SetFloat(MPD_START_COLOUR + i, particledef::clamp_colour(v[i]));
}

// Fills properties 46 to 49, the last of the record, with alpha under the same 0-255 limit as the
// colours.
void CMeshParticleDef::SetEndColor(float r, float g, float b, float a) {
    const float v[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i)
        SetFloat(MPD_END_COLOUR + i, particledef::clamp_colour(v[i]));
}
