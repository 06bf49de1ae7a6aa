// Fuzz target: the script class reader over a `.sin`/`.cbs` pair, optionally with the pair of its base
// class, served from an in-memory archive. The input is up to four parts, each a little-endian u32
// length and that many bytes: "Main.sin", "Main.cbs", "Base.sin", "Base.cbs". The reader must refuse
// or accept without reading outside the files; a refused class's files must be untouched; everything
// an accepted class's records point at must lie inside its images.

#include "fuzz/fuzz_support.h"
#include "platform/bytes.h"
#include "source/ai_script/bsfile.h"
#include "tools/script/class_samples.h"
#include "tools/script/memory_archive.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzz_script_class {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> split(const uint8_t* data, size_t size) {
    std::vector<Bytes> parts;
    ByteCursor c(data, size);
    while (parts.size() < 4 && c.remaining() >= 4) {
        u32 n = c.le_u32();
        if (n > c.remaining()) n = static_cast<u32>(c.remaining());
        const u8* p = c.bytes(n);
        parts.emplace_back(p, p + n);
    }
    return parts;
}

Bytes join(const std::vector<Bytes>& parts) {
    ByteWriter w;
    for (const Bytes& p : parts) {
        w.put_le_u32(static_cast<u32>(p.size()));
        w.put_bytes(p.data(), p.size());
    }
    return w.take();
}

volatile u32 g_sink;

// Every address of a prepared class, followed to the bytes it names.
void walk(const BSClass_struct* cls) {
    u32 sink = cls->m_uInstanceSize;
    for (s32 k = 0; k < cls->m_nStrings; k++) sink += static_cast<u32>(std::strlen(cls->m_pStrings.get()[k].get()));
    for (u32 i = 0; i < cls->m_nMachines; i++) {
        const BSCode_struct& m = cls->m_pCode.get()[i];
        for (u32 k = 0; k <= m.m_uLevel; k++) {
            const u32* block = m.m_pCodeLevels.get()[k];
            u32 words = BSFileGetCodeBlockWords(cls, i, k);
            if (words && !block) std::abort();
            if (words) sink += block[0] + block[words - 1];
        }
        auto code = [&](u32 address) {
            const u32* p = BSResolveCodeAddress(&m, address);
            if (!p) std::abort(); // every stored address was checked against its block
            sink += *p;
        };
        for (u32 j = 0; j < m.m_nStates; j++) {
            const BSCode_StateTableEntry_struct* s = m.m_pStates.get()[j];
            if (!s) continue;
            code(s->m_uEntryCode);
            if (s->m_uParent != BS_NO_STATE && (s->m_uParent >= m.m_nStates || !m.m_pStates.get()[s->m_uParent]))
                std::abort();
            for (u32 k = 0; k < s->m_nEventHandlers; k++) code(s->m_pEventHandlers.get()[k].m_uCode);
            for (u32 k = 0; k < s->m_nMessageHandlers; k++) code(s->m_pMessageHandlers.get()[k].m_uCode);
        }
        if (!m.m_pStates.get()[m.m_uInitialState]) std::abort();
    }
    for (u32 e = 0; e < BS_NUM_EVENTS; e += 37) sink += BSFindAnyEventHandler(e, cls);
    g_sink = sink;
}

} // namespace fuzz_script_class

SHOOTER_FUZZ_TARGET(script_class, data, size) {
    if (size > 1u << 20) return;
    std::vector<Bytes> parts = split(data, size);
    static const char* const names[] = {"Main.sin", "Main.cbs", "Base.sin", "Base.cbs"};
    tools::script::MemoryArchive archive;
    for (size_t k = 0; k < parts.size(); k++) archive.put(names[k], parts[k]);
    archive.install();

    BSClass_struct* cls = nullptr;
    BSFileGetClass("Main", &cls);
    if (!cls) {
        // Refused: the main pair is as it came.
        for (size_t k = 0; k < parts.size() && k < 2; k++)
            if (archive.bytes(names[k]) != parts[k]) std::abort();
    }
    for (const BSClass_struct* c = g_pcClassList; c; c = c->m_pNext) walk(c);
    archive.uninstall();
}

SHOOTER_FUZZ_SEEDS(script_class, seeds) {
    using namespace tools::script;
    SampleClasses s = sample_classes();
    ClassModel base = s.base, main = s.derived;
    base.name = "Base";
    main.name = "Main";
    main.base = "Base";
    ClassFiles b = write_class(base), m = write_class(main);
    seeds.add("derived", join({m.sin, m.cbs, b.sin, b.cbs}));
    ClassModel alone = s.base;
    alone.name = "Main";
    ClassFiles a = write_class(alone);
    seeds.add("base", join({a.sin, a.cbs}));
    // The broken variants that need no other class, under the main name.
    int n = 0;
    for (const BrokenCase& c : broken_cases()) {
        if (c.request != "Soldier" || c.files.size() != 2 || !c.aliases.empty()) continue;
        seeds.add("broken" + std::to_string(n++), join({c.files[0].second, c.files[1].second}));
    }
}
