// Fuzz target: a co-op level's compartment connection file through its reader; accepted masks are
// then searched for hop counts with every count and objective up to 40, which must always end and
// write nothing outside the table.

#include "fuzz/fuzz_support.h"
#include "source/ai_script/bsutil.h"
#include "source/ai_script/compartmentlinks.h"
#include "source/object/worldobject.h"
#include "tools/level/connection_writer.h"

#include <cstdlib>

namespace fuzz_connection_file {

u32 mask_below(int count) {
    if (count <= 0) return 0;
    return count >= COOP_MAX_COMPARTMENTS ? 0xFFFFFFFFu : (1u << count) - 1u;
}

} // namespace fuzz_connection_file

SHOOTER_FUZZ_TARGET(connection_file, data, size) {
    if (size > 4096) return;
    u32 masks[COOP_MAX_COMPARTMENTS];
    if (!ReadCompartmentConnections(data, size, masks, nullptr)) {
        if (size >= COOP_CONNECTION_FILE_BYTES) std::abort(); // a file of 128 bytes or more is read
        return;
    }
    BSUtilUseCompartmentConnections(masks);
    for (int count = -1; count <= 40; count++)
        for (int objective = -1; objective <= 40; objective++) {
            CWorldObject::AssignCptDistancesFromObjective(count, objective, static_cast<int>(mask_below(count)));
            for (int i = 0; i < COOP_MAX_COMPARTMENTS; i++)
                if (g_pCptDistancesFromObjective[i] < 0 || g_pCptDistancesFromObjective[i] > COOP_UNREACHED_HOPS)
                    std::abort();
        }
    BSUtilReleaseCompartmentTables();
}

SHOOTER_FUZZ_SEEDS(connection_file, seeds) {
    using namespace tools::level;
    const ConnectionMasks chain = ConnectionMasksBothWays({{0, 1}, {1, 2}, {2, 3}});
    const ConnectionMasks ring = ConnectionMasksBothWays({{0, 1}, {1, 2}, {2, 3}, {3, 0}});
    ConnectionMasks oneWay{};
    oneWay[0] = 0x6;
    oneWay[5] = 0xFFFFFFFFu;
    ConnectionMasks full;
    full.fill(0xFFFFFFFFu);
    seeds.add("chain", ConnectionFile(chain));
    seeds.add("ring", ConnectionFile(ring));
    seeds.add("one_way", ConnectionFile(oneWay));
    seeds.add("full", ConnectionFile(full));
    seeds.add("short", ConnectionFileShort(chain, 127));
    seeds.add("long", ConnectionFileLong(ring, 9));
}
