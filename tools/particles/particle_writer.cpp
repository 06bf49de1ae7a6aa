/*
 * Turns plain structs describing particle, mesh-particle, decal and glare effects into level
 * records, and supplies filled-in structs for a sample level and for loader tests. The record()
 * overloads set the record type and append the properties strictly by position, so the order of
 * the appends is the file layout. crc_of() fills property 0 in all of them. The sample functions
 * for effects only fill structs, which a caller then passes to record(); hostile_records() also
 * builds on record(), damaging either the struct beforehand or the finished fields afterwards.
 */
#include "tools/particles/particle_writer.h"

#include "source/gfx/particledef.h"
#include "source/system/crc.h"
#include "tools/objects/static_mesh_writer.h"

namespace tools::particles {

using lfc::Field;

namespace {

// Takes up three consecutive positions, x then y then z. Adding or dropping a component here would
// shift every property that follows in the records.
void put_vec(std::vector<Field>& f, const Vec& v) {
    f.push_back(Field::Float(v.x));
    f.push_back(Field::Float(v.y));
    f.push_back(Field::Float(v.z));
}

// Writes no alpha: ProcDef keeps its alphas as separate properties, which do not always sit next
// to their colour, so the caller places them. Components outside 0-255 are passed on as they are.
void put_colour(std::vector<Field>& f, const Colour& c) {
    f.push_back(Field::Int(c.r));
    f.push_back(Field::Int(c.g));
    f.push_back(Field::Int(c.b));
}

// An empty name becomes one absent string rather than no field at all, so the property keeps its
// filename kind and the properties after it keep their positions.
Field name_field(const std::string& s) {
    return s.empty() ? Field::Strings(LFC_KIND_FILENAME, {std::nullopt}) : Field::FileName(s);
}

} // namespace

// A crc of 0 means "not set", so 0 cannot be forced: such a definition gets the hash of its name.
// With any other crc the name has no effect on the record. The other overloads follow the same
// rule.
unsigned crc_of(const ProcDef& d) {
    return d.crc ? d.crc : GetStringCRC(d.name.c_str());
}

unsigned crc_of(const MeshDef& d) {
    return d.crc ? d.crc : GetStringCRC(d.name.c_str());
}

unsigned crc_of(const DecalKind& d) {
    return d.crc ? d.crc : GetStringCRC(d.name.c_str());
}

unsigned crc_of(const GlareKind& d) {
    return d.crc ? d.crc : GetStringCRC(d.name.c_str());
}

// The order must match the PPD_ indices, which hostile_records() uses to overwrite single fields.
// Seven single properties fill positions 0-6, the five vectors 7-21, and the first birth colour
// starts at 22. A new property in the middle would move all the later ones.
lfc::Record record(const ProcDef& d) {
    lfc::Record r;
    r.type = TLT_RES_PARTICLE_DEF;
    std::vector<Field>& f = r.fields;
    f.push_back(Field::Key(crc_of(d)));
    f.push_back(Field::Int(d.priority));
    f.push_back(name_field(d.texture));
    f.push_back(Field::Int(d.rate));
    f.push_back(Field::Int(d.delay));
    f.push_back(Field::Float(d.systemLifetime));
    // Holds position 6. Without it locMin would start at 6 instead of 7 and every later property
    // would be read one place off.
    f.push_back(Field::Int(0)); // not read
    put_vec(f, d.locMin);
    put_vec(f, d.locMax);
    put_vec(f, d.velMin);
    put_vec(f, d.velMax);
    put_vec(f, d.acceleration);
    put_colour(f, d.birthA);
    f.push_back(Field::Int(d.birthAlphaA));
    put_colour(f, d.deathA);
    f.push_back(Field::Int(d.deathAlpha));
    f.push_back(Field::Int(d.renderType));
    f.push_back(Field::Float(d.widthMin));
    f.push_back(Field::Float(d.widthMax));
    f.push_back(Field::Float(d.heightMin));
    f.push_back(Field::Float(d.heightMax));
    f.push_back(Field::Float(d.growth));
    f.push_back(Field::Float(d.particleLifetime));
    f.push_back(Field::Float(d.spinMin));
    f.push_back(Field::Float(d.spinMax));
    // The B colours sit apart from the A ones, at positions 39-44, and birthAlphaB follows both of
    // them at 45, whereas birthAlphaA comes directly after birthA.
    put_colour(f, d.birthB);
    put_colour(f, d.deathB);
    f.push_back(Field::Int(d.birthAlphaB));
    f.push_back(Field::Int(d.noFog));
    f.push_back(Field::Float(d.fadeIn));
    f.push_back(Field::Float(d.fadeOut));
    f.push_back(Field::Float(d.drawBias));
    return r;
}

// Also comes to 50 properties: 4 single ones, 6 floats, three vectors, 3 floats, a vector, 17
// floats and two colours of four.
lfc::Record record(const MeshDef& d) {
    lfc::Record r;
    r.type = TLT_RES_MESH_PARTICLE_DEF;
    std::vector<Field>& f = r.fields;
    f.push_back(Field::Key(crc_of(d)));
    f.push_back(Field::Int(d.priority));
    f.push_back(name_field(d.mesh));
    // A plain count, though it shares the field kind of the CRC: the member is unsigned, unlike
    // the priority above.
    f.push_back(Field::Key(d.maxParticles));
    // The order inside these braced lists is the file order; this one fills positions 4-9. Sorting
    // or regrouping the names would swap values without any compile error, as all are floats.
    for (float v : {d.systemLife, d.systemLifeVariance, d.particleLife, d.particleLifeVariance, d.emitInterval,
                    d.emitCount})
        f.push_back(Field::Float(v));
    put_vec(f, d.startPos);
    put_vec(f, d.startBox);
    put_vec(f, d.startDir);
    for (float v : {d.dirSpread, d.startSpeed, d.startSpeedVariance})
        f.push_back(Field::Float(v));
    put_vec(f, d.accel);
    for (float v : {d.damping, d.yaw, d.yawVariance, d.pitch, d.pitchVariance, d.roll, d.rollVariance, d.yawRate,
                    d.yawRateVariance, d.pitchRate, d.pitchRateVariance, d.rollRate, d.rollRateVariance, d.scaleStart,
                    d.scaleStartVariance, d.scaleEnd, d.scaleEndVariance})
        f.push_back(Field::Float(v));
    // Mesh colours are four floats each, not the three integers that put_colour() writes.
    for (float v : d.startColour)
        f.push_back(Field::Float(v));
    for (float v : d.endColour)
        f.push_back(Field::Float(v));
    return r;
}

lfc::Record record(const DecalKind& d) {
    lfc::Record r;
    r.type = TLT_RES_DECAL_DEF;
    r.fields = {Field::Key(crc_of(d)),          name_field(d.texture),       Field::Float(d.halfWidth),
                Field::Float(d.halfHeight),     Field::Float(d.scaleMin),    Field::Float(d.scaleMax),
                Field::Float(d.spinDegrees)};
    return r;
}

lfc::Record record(const GlareKind& d) {
    lfc::Record r;
    // The flag changes only the record type; the seven properties are laid out the same way for
    // both.
    r.type = d.first ? TLT_RES_GLARE_FIRST : TLT_RES_GLARE;
    r.fields = {Field::Key(crc_of(d)),     name_field(d.texture),        Field::Float(d.radius),
                Field::Float(d.nearDist),  Field::Float(d.farDist),      Field::Float(d.innerDegrees),
                Field::Float(d.outerDegrees)};
    return r;
}

// Members not set here keep the ProcDef defaults, such as the texture and the priority. A particle
// born at the very end of its system still goes within a second: 0.1 + 0.8 = 0.9 s for the smoke,
// 0.05 + 0.6 = 0.65 s for the puff and 0.02 + 0.4 = 0.42 s for the hit.
std::vector<ProcDef> sample_level_defs() {
    // Grey smoke: a few soft discs a burst, drifting up and out of the muzzle, growing and fading.
    ProcDef smoke;
    smoke.name = "muzzle_smoke";
    smoke.rate = 3;
    smoke.delay = 2;
    smoke.systemLifetime = 0.1f;
    smoke.locMin = {-0.02f, -0.02f, -0.02f};
    smoke.locMax = {0.02f, 0.02f, 0.02f};
    // Out along the barrel (the system's y), then up in the world: the acceleration is world space.
    smoke.velMin = {-0.05f, 0.1f, -0.05f};
    smoke.velMax = {0.05f, 0.3f, 0.05f};
    smoke.acceleration = {0.0f, 0.0f, 0.6f};
    // Colours and alphas are doubled by the drawing's over-bright stage: these end mid grey.
    smoke.birthA = {72, 72, 72};
    smoke.birthB = {88, 88, 88};
    smoke.deathA = {56, 56, 56};
    smoke.deathB = {64, 64, 64};
    smoke.birthAlphaA = 40;
    smoke.birthAlphaB = 52;
    smoke.deathAlpha = 0;
    smoke.renderType = 2;
    smoke.widthMin = 0.04f;
    smoke.widthMax = 0.06f;
    smoke.heightMin = 0.055f;
    smoke.heightMax = 0.085f;
    smoke.growth = 3.0f;
    smoke.particleLifetime = 0.8f;
    smoke.spinMin = 0.2f;
    smoke.spinMax = -0.2f;
    smoke.fadeIn = 0.1f;
    smoke.fadeOut = 0.5f;

    // Copied once the smoke is complete, so the puff inherits its colours, sizes, velocities and
    // fades; later edits to the smoke values above change both.
    ProcDef puff = smoke;
    puff.name = "muzzle_puff";
    puff.rate = 4;
    puff.systemLifetime = 0.05f;
    puff.particleLifetime = 0.6f;
    puff.birthAlphaA = 48;
    puff.birthAlphaB = 60;

    // A small red burst flung out from the hit, falling.
    ProcDef hit;
    hit.name = "enemyhit";
    hit.rate = 8;
    hit.delay = 1;
    hit.systemLifetime = 0.02f;
    hit.velMin = {-0.6f, -0.6f, -0.2f};
    hit.velMax = {0.6f, 0.6f, 0.8f};
    hit.acceleration = {0.0f, 0.0f, -1.5f};
    hit.birthA = {110, 10, 5};
    hit.birthB = {80, 0, 0};
    hit.deathA = {45, 0, 0};
    hit.deathB = {30, 0, 0};
    hit.birthAlphaA = 64;
    hit.birthAlphaB = 56;
    hit.renderType = 2;
    hit.widthMin = 0.02f;
    hit.widthMax = 0.04f;
    hit.heightMin = 0.03f;
    hit.heightMax = 0.055f;
    hit.growth = 1.5f;
    hit.particleLifetime = 0.4f;
    return {smoke, puff, hit};
}

// The colours stay at the MeshDef default of 255, which leaves the look to the mesh's own colour.
MeshDef sample_impact_chips() {
    MeshDef d;
    d.name = "impact_chips";
    d.mesh = "chip.msh";
    // Room for the whole burst of five set by emitCount below, with one to spare.
    d.maxParticles = 6;
    // Shorter than the emitInterval of 0.2, so the system ends before a second burst falls due.
    // Raising it past the interval would give more than one.
    d.systemLife = 0.05f; // one burst
    d.particleLife = 0.6f;
    d.particleLifeVariance = 0.2f;
    d.emitInterval = 0.2f;
    d.emitCount = 5.0f;
    // Out of the surface (the system's up), spread wide, then falling in the world.
    d.startDir = {0.0f, 0.0f, 1.0f};
    d.dirSpread = 0.7f;
    d.startSpeed = 2.0f;
    d.startSpeedVariance = 0.6f;
    d.accel = {0.0f, 0.0f, -9.0f};
    d.damping = 0.02f;
    d.yawVariance = 180.0f;
    d.pitchVariance = 180.0f;
    d.rollVariance = 180.0f;
    d.yawRateVariance = 240.0f;
    d.pitchRateVariance = 240.0f;
    d.rollRateVariance = 240.0f;
    d.scaleStart = 1.0f;
    d.scaleStartVariance = 0.4f;
    d.scaleEnd = 0.6f;
    return d;
}

DecalKind sample_bullet_hole() {
    DecalKind k;
    k.name = "bullethole";
    k.texture = "bullethole.gsh";
    k.halfWidth = 0.05f;
    k.halfHeight = 0.05f;
    k.scaleMin = 0.8f;
    k.scaleMax = 1.2f;
    k.spinDegrees = 180.0f;
    return k;
}

// `first` keeps its default of true, so record() writes this as the level's first glare kind.
GlareKind sample_window_glare() {
    GlareKind k;
    k.name = "window_glare";
    k.texture = "softdisc.gsh";
    k.radius = 1.0f;
    k.nearDist = 2.0f;
    k.farDist = 40.0f;
    k.innerDegrees = 20.0f;
    k.outerDegrees = 60.0f;
    return k;
}

// The result has to be stored under the name that sample_impact_chips() gives as its mesh,
// "chip.msh".
std::vector<unsigned char> chip_mesh_file() {
    // Grey stone, opaque (red, green, blue, alpha, as every box model's colour is given).
    constexpr uint32_t kChipColour = 0x8C8A86FFu;
    // The box is centred on the origin, 0.04 by 0.03 by 0.02 units, so a rotation about the origin
    // turns a chip about its own middle.
    const float lo[3] = {-0.02f, -0.015f, -0.01f};
    const float hi[3] = {0.02f, 0.015f, 0.01f};
    tools::objects::StaticMeshRecordDef def;
    def.models[0] = tools::objects::box_model("chip", lo, hi, kChipColour);
    return tools::objects::write_static_mesh(def);
}

// All variants start from a default definition carrying the caller's crc, so a test can look each
// one up by the same key. Pass a nonzero crc: with 0, crc_of() falls back to the default names,
// which differ between the procedural and the mesh variants.
std::vector<Hostile> hostile_records(unsigned crc) {
    ProcDef base;
    base.crc = crc;
    std::vector<Hostile> out;
    {
        lfc::Record r = record(base);
        // Cuts only the tail, so every remaining property is still valid and the count alone is
        // wrong.
        r.fields.resize(PPD_COUNT - 1);
        out.push_back({"short procedural", r});
    }
    {
        lfc::Record r = record(base);
        // Leaves just the CRC, the priority and the texture.
        r.fields.resize(3);
        out.push_back({"three properties", r});
    }
    {
        lfc::Record r = record(base);
        // The property count stays right here; the field is present but holds no float, which a
        // check of the count alone would not notice.
        r.fields[PPD_PARTICLE_LIFETIME] = Field::Floats({});
        out.push_back({"lifetime without a value", r});
    }
    {
        MeshDef mesh;
        mesh.crc = crc;
        lfc::Record r = record(mesh);
        r.fields.resize(MPD_COUNT - 1);
        out.push_back({"short mesh", r});
    }
    {
        ProcDef d = base;
        d.texture.clear();
        out.push_back({"no texture name", record(d)});
    }
    {
        ProcDef d = base;
        d.texture = "absent.gsh";
        out.push_back({"missing texture", record(d)});
    }
    {
        lfc::Record r = record(base);
        // Swaps the field kind in place: an integer stands where a filename belongs, with the
        // count unchanged.
        r.fields[PPD_TEXTURE] = Field::Int(7);
        out.push_back({"texture not a string", r});
    }
    {
        ProcDef d = base;
        // The values contradict each other: the fades add up to 1.5 s in a life of 0 s, and the
        // rate and alpha are far beyond normal. The layout itself is well formed, so this
        // exercises the handling of values and not of structure.
        d.particleLifetime = 0.0f;
        d.fadeIn = 0.5f;
        d.fadeOut = 1.0f;
        d.rate = 100000;
        d.birthAlphaA = 4000;
        out.push_back({"degenerate values", record(d)});
    }
    return out;
}

} // namespace tools::particles
