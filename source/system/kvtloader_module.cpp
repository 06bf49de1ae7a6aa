// Starting the next program: the restart between levels and the loading of program modules.
//
// On the console the restart loads the disc's boot stub "STUBXDVD.ELF" into memory, shuts the
// operating system down and jumps to it; the stub starts the game again and leaves the persistent
// block alone. On the host the boot stub is not needed: the host's restart (a re-exec of this
// program that hands the persistent block on) takes the place of reading the stub and jumping to
// it. Program images are still checked as the console would load them, so that a bad image is
// refused rather than started; their segments are not placed, since the program they start is
// this one, started again.
#include "source/system/kvtloader.h"

#include "lib/system/padlib.h"
#include "platform/bytes.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/gx.h"
#include "platform/host/restart.h"
#include "platform/os/os.h"
#include "platform/vi/vi.h"
#include "source/system/debugmsg.h"

#include <cstring>

namespace {

constexpr u32 kElfHeaderBytes = 52;
constexpr u32 kProgramHeaderBytes = 32;
constexpr u32 kFirstBlockBytes = 4096; // the bytes at the start of a module file read to find its headers

u32 RoundUp32(u32 n) {
    return (n + 31u) & ~31u;
}

struct ElfLayout {
    u32 entry;
    u32 phoff;
    u32 phnum;
};

// The ELF header of a big-endian 32-bit executable in `view`, or false.
bool ReadElfHeader(const ByteView& view, const char* name, ElfLayout* out) {
    const u8* ident = view.ptr(0, kElfHeaderBytes);
    if (!ident || ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F' ||
        ident[4] != 1 || ident[5] != 2) {
        DebugMsg("LoadModule: %s is not a big-endian 32-bit ELF image\n", name);
        return false;
    }
    out->entry = view.be_u32(24);
    out->phoff = view.be_u32(28);
    out->phnum = view.be_u16(44);
    return true;
}

// The program header table must lie inside `headers`, and each segment's bytes inside the file
// (`fileSize`) and inside its own memory size, below 4 GiB.
bool CheckSegments(const ByteView& headers, const ElfLayout& elf, u64 fileSize, const char* name) {
    if (u64(elf.phoff) + u64(elf.phnum) * kProgramHeaderBytes > headers.size()) {
        DebugMsg("LoadModule: %s: program header table (%u entries at %u) outside the image\n", name,
                 elf.phnum, elf.phoff);
        return false;
    }
    for (u32 i = 0; i < elf.phnum; ++i) {
        u32 at = elf.phoff + i * kProgramHeaderBytes;
        u32 offset = headers.be_u32(at + 4);
        u32 vaddr = headers.be_u32(at + 8);
        u32 filesz = headers.be_u32(at + 16);
        u32 memsz = headers.be_u32(at + 20);
        if (u64(offset) + filesz > fileSize || filesz > memsz ||
            u64(vaddr) + RoundUp32(memsz) > 0x100000000ull) {
            DebugMsg(
                "LoadModule: %s: segment %u (offset %u, %u bytes, %u in memory at 0x%08x) is not loadable\n",
                name, i, offset, filesz, memsz, vaddr);
            return false;
        }
    }
    return true;
}

void BlackOut() {
    VISetBlack(TRUE);
    VIFlush();
    VIWaitForRetrace();
}

} // namespace

bool KvtValidateElfImage(const u8* image, u32 size, const char* name) {
    ByteView view(image, size);
    ElfLayout elf;
    return ReadElfHeader(view, name, &elf) && CheckSegments(view, elf, size, name);
}

void KvtLoaderGc::JumpToNextProgram() {
    PPCSync();
    // The console shuts its operating system down here (OSResetSystem in shutdown mode) and jumps
    // to the entry point; the host's restart does both, handing the persistent block on.
    SetReturningFlag();
    platform::restart_through_boot_stub();
}

void KvtLoaderGc::LoadModule(void* image, unsigned long size) {
    if (!image || size == 0) return;
    if (size > 0xFFFFFFFFul ||
        !KvtValidateElfImage(static_cast<const u8*>(image), static_cast<u32>(size), "image"))
        return;
    BlackOut();
    GXAbortFrame();
    VIWaitForRetrace();
    JumpToNextProgram();
}

void KvtLoaderGc::LoadModule(const char* path) {
    alignas(32) static u8 firstBlock[kFirstBlockBytes + 64];
    u8* buffer = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(firstBlock) + 31u) & ~uintptr_t(31));

    s32 entry = path ? DVDConvertPathToEntrynum(path) : -1;
    DVDFileInfo file;
    if (entry < 0 || !DVDFastOpen(entry, &file)) {
        // The console would try for ever; a missing module is refused instead.
        DebugMsg("LoadModule: %s not found on the disc\n", path ? path : "(null)");
        return;
    }
    bool loadable = false;
    const KvtRestartSteps& steps = RestartSteps();
    if (steps.readDisc &&
        steps.readDisc(&file, buffer, kFirstBlockBytes, 0) == static_cast<s32>(kFirstBlockBytes)) {
        ByteView view(buffer, kFirstBlockBytes);
        ElfLayout elf;
        loadable = ReadElfHeader(view, path, &elf) && CheckSegments(view, elf, DVDGetLength(&file), path);
    } else {
        DebugMsg("LoadModule: %s: cannot read its first %u bytes\n", path, kFirstBlockBytes);
    }
    DVDClose(&file);
    if (IsResetConsoleRequested()) ResetConsole();
    if (!loadable) return;

    BlackOut();
    if (IsResetConsoleRequested()) ResetConsole();
    // The console releases the controllers and the heaps here; on the host the heaps go with the
    // process, and the restart itself still allocates.
    PAD_restore();
    GXAbortFrame();
    VIWaitForRetrace();
    JumpToNextProgram();
}

void RestartGame() {
    KvtLoaderGc* loader = KvtLoaderGc::InstanceGc();
    const KvtRestartSteps& steps = KvtLoaderGc::RestartSteps();
    if (steps.buildLoadingScreenName) {
        char name[sizeof loader->m_loadingScreenName] = {};
        steps.buildLoadingScreenName(name, static_cast<int>(sizeof name));
        std::strncpy(loader->m_loadingScreenName, name, sizeof loader->m_loadingScreenName - 1);
        loader->m_loadingScreenName[sizeof loader->m_loadingScreenName - 1] = '\0';
    }
    if (steps.vmQuit) steps.vmQuit();
    if (steps.releaseMemoryCard) steps.releaseMemoryCard();
    // The boot stub is not read on the host: the restart below starts this program again.
    if (steps.shutdownCore) steps.shutdownCore();
    KvtLoaderGc::JumpToNextProgram();
}
