// Fuzz target: the BIG header check and the bounded lookups over untrusted bytes. Nothing may read
// outside the buffer; a header the check accepts must also be safe for the short-form lookups that
// trust the header's own size.

#include "fuzz/fuzz_support.h"
#include "lib/system/big.h"
#include "tools/big/big_writer.h"

#include <cstring>
#include <vector>

SHOOTER_FUZZ_TARGET(big_archive, data, size) {
    if (size > 1u << 20) return;
    // An exact-size copy, so that a read past the end is caught.
    std::vector<uint8_t> copy(data, data + size);
    const u8* p = copy.data();
    u32 n = static_cast<u32>(size);
    for (const char* name : {"level.viv", "A", "", "missing"}) {
        u32 offset = 0, length = 0;
        BIG_findentry(p, n, n, name, 0, &offset, &length);
        BIG_findin(p, n, name, &length);
    }
    for (int i = 0; i < 4; i++)
        BIG_findentry(p, n, BIG_UNBOUNDED, nullptr, i, nullptr, nullptr);
    if (BIG_checkheader(p, n, n, "fuzz")) {
        int offset = 0, length = 0, number = 0;
        u32 stamp = 0;
        BIG_typeofheader(p);
        BIG_count(p);
        BIG_debuginfo(p, &number, &stamp);
        for (int i = 0; i < 4; i++)
            BIG_locateentryz(p, nullptr, i, &offset, &length);
        BIG_locateentryz(p, "level.viv", 0, &offset, &length);
        BIG_locate(p, "A");
    }
}

SHOOTER_FUZZ_SEEDS(big_archive, seeds) {
    std::vector<tools::big::Entry> entries = {
        {"level.viv", {'d', 'a', 't', 'a'}}, {"A", {1, 2, 3}}, {"long name with spaces.bin", {}}};
    int n = 0;
    for (int form = 1; form <= 3; form++) {
        for (bool trailer : {false, true}) {
            for (int width : {2, 4, 6}) {
                if (form != 3 && width != 4) continue;
                tools::big::Options o;
                o.form = form;
                o.width = width;
                o.trailer = trailer;
                o.trailerNumber = 123;
                seeds.add("seed" + std::to_string(n++), tools::big::write(entries, o));
            }
        }
    }
}
