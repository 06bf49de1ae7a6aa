// Surface types: the flags of a surface, looked up in the shared databases' material tables.
#include "source/gfx/surfacetype.h"

#include "source/volume/cdb_image.h"

const CDB* g_pCDB1 = nullptr;
const CDB* g_pCDB2 = nullptr;

namespace surface_type {

// The material of surface `index` of the selected table, null when there is no such surface.
const CDBMaterial* SurfaceMaterial(u16 index, bool table2) {
    const CDB* image = table2 ? g_pCDB2 : g_pCDB1;
    if (!image || image->numMaterials <= 0 || index >= image->numMaterials) return nullptr;
    return &offsetPtr<CDBMaterial>(image, image->materials)[index];
}

// The flags of surface `index` of the selected table, 0 when there is no such surface.
u16 SurfaceFlags(u16 index, bool table2) {
    const CDBMaterial* material = surface_type::SurfaceMaterial(index, table2);
    return material ? u16(material->flags) : u16(0);
}

} // namespace surface_type

void CSurfaceType::InitClass(const CDB* table1, const CDB* table2) {
    g_pCDB1 = table1;
    g_pCDB2 = table2;
}

bool CSurfaceType::IsPassThru(u16 index, bool table2) {
    return (surface_type::SurfaceFlags(index, table2) & CDBMaterial::PASS_THROUGH) != 0;
}

bool CSurfaceType::IsSeeThru(u16 index, bool table2) {
    return (surface_type::SurfaceFlags(index, table2) & CDBMaterial::SEE_THROUGH) != 0;
}

bool CSurfaceType::IsShootThru(u16 index, bool table2) {
    return (surface_type::SurfaceFlags(index, table2) & CDBMaterial::SHOOT_THROUGH) != 0;
}

bool CSurfaceType::IsClimbable(u16 index, bool table2) {
    return (surface_type::SurfaceFlags(index, table2) & CDBMaterial::CLIMBABLE) != 0;
}

u16 CSurfaceType::GetSoundIndex(u16 index, bool table2) {
    const CDBMaterial* material = surface_type::SurfaceMaterial(index, table2);
    return material ? u16(material->sound) : u16(0);
}

u32 CSurfaceType::GetDecalCRC(u16 index, bool table2) {
    const CDBMaterial* material = surface_type::SurfaceMaterial(index, table2);
    return material ? u32(material->decal) : 0u;
}

u32 CSurfaceType::GetParticleCRC(u16 index, bool table2) {
    const CDBMaterial* material = surface_type::SurfaceMaterial(index, table2);
    return material ? u32(material->particle) : 0u;
}
