// The world object's interim compartment loading: the three files of a finished request read whole
// from the mounted compartment archive, a compartment built over them, and its release.
#include "source/compartment/compartment.h"
#include "source/object/worldobject.h"

#include "lib/system/filesys.h"
#include "source/system/debugmsg.h"
#include "source/system/pvx_alloc.h"
#include "source/system/rtcfile.h"
#include "source/system/tlt.h"
#include "source/tl/pvx_memory.h"

namespace {

// Compartment blocks are aligned as their largest blocks are declared.
constexpr int kWorldFileAlign = 128;

// The whole file in a new block of its size; null (and size 0) when it cannot be read.
void* WorldReadFile(const char* name, u32& size) {
    size = 0;
    if (!name || !name[0]) return nullptr;
    FILEHANDLE handle = nullptr;
    if (!FILESYS_opensync(name, FILE_MODE_READ, sync_priority, &handle)) return nullptr;
    void* block = nullptr;
    const int bytes = FILESYS_sizesync(handle, sync_priority);
    if (bytes > 0) block = Pvx_allocalign(name, bytes, kWorldFileAlign, PVX_FLAG_CLASSALIGN);
    if (block && FILESYS_readsync(handle, 0, block, bytes, sync_priority) != bytes) {
        DebugMsg("ERROR: compartment file %s could not be read whole\n", name);
        Pvx_free(block);
        block = nullptr;
    }
    FILESYS_closesync(handle, sync_priority);
    if (block) size = static_cast<u32>(bytes);
    return block;
}

// The relocation file stays in its block, which the world object frees itself.
void WorldKeepRtcBuffer(void*) {}

} // namespace

void CWorldObject::LoadCompartment(SLoadedCompartment& slot, int id) {
    ReleaseCompartment(slot);
    char names[3][TLT_NAME_SIZE];
    GetCompartmentCPTNameFromIndex(id, names[0], TLT_NAME_SIZE);
    GetCompartmentCDBNameFromIndex(id, names[1], TLT_NAME_SIZE);
    GetCompartmentRTCNameFromIndex(id, names[2], TLT_NAME_SIZE);
    if (!names[0][0] && !names[1][0]) {
        DebugMsg("WARNING: the contents table names no files of compartment %d\n", id);
        return;
    }
    if (!m_bArchiveTried) {
        m_bArchiveTried = true;
        if (!TLT_IsCompartmentReady()) TLT_InitCompartment();
    }
    u32 sizes[3] = {};
    for (int k = 0; k < 3; ++k)
        slot.files[k] = WorldReadFile(names[k], sizes[k]);
    if (!slot.files[0] && !slot.files[1]) {
        DebugMsg("WARNING: compartment %d has no files\n", id);
        return;
    }

    slot.compartment = PVX_NEW(CCompartment)();
    if (!slot.compartment) return;
    slot.compartment->m_pBuffer = slot.files[0];
    CDB* cdb = static_cast<CDB*>(slot.files[1]);
    if (!slot.files[0]) {
        slot.compartment->InitCDB(id, nullptr, cdb, sizes[1]);
        return;
    }
    if (slot.files[2]) {
        slot.rtc = PVX_NEW(CRtcFile)();
        if (slot.rtc) {
            slot.rtc->SetArchiveBuffer(static_cast<char*>(slot.files[2]), WorldKeepRtcBuffer, sizes[2]);
            slot.rtc->Dearchive();
        }
    }
    slot.compartment->Init(id, static_cast<char*>(slot.files[0]), static_cast<CPTHeader*>(slot.files[0]),
                           sizes[0], cdb, sizes[1], slot.rtc);
}

void CWorldObject::ReleaseCompartment(SLoadedCompartment& slot) {
    if (slot.compartment) {
        slot.compartment->DeInit();
        delete slot.compartment;
    }
    delete slot.rtc;
    for (void*& file : slot.files) {
        if (file) Pvx_free(file);
        file = nullptr;
    }
    slot = SLoadedCompartment();
}

CCompartment* CWorldObject::GetCompartment(int id) const {
    for (int i = 0; i < m_numLoaded; ++i)
        if (m_loaded[i] == id) return m_compartments[i].compartment;
    return nullptr;
}
