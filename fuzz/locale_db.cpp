// Fuzz target: the locale database check and every lookup over untrusted bytes. Nothing may read
// outside the image; an image the check accepts must be safe for every lookup in every language.

#include "fuzz/fuzz_support.h"
#include "lib/system/locale.h"
#include "lib/system/ustr.h"
#include "tools/locale/locale_writer.h"

#include <cstring>
#include <vector>

SHOOTER_FUZZ_TARGET(locale_db, data, size) {
    if (size > 1u << 20) return;
    // An exact-size copy, so that a read past the end is caught.
    std::vector<uint8_t> copy(data, data + size);
    void* db = LOCALE_create(copy.data(), static_cast<u32>(size), 1);
    if (db == nullptr) return;
    int languages = LOCALE_getstate(db, 1);
    for (int language = -1; language <= languages; language++) {
        LOCALE_setstate(db, 0, language);
        int strings = LOCALE_getstate(db, 2);
        LOCALE_getstate(db, 3);
        for (int id : {-1, 0, 1, 2, 7, 0xFFFF, 0x10000, strings - 1, strings, strings + 1}) {
            if (const u16* s = LOCALE_getstr(db, id)) {
                std::vector<char> narrow(static_cast<size_t>(USTR_length(s)) * 6 + 1);
                USTR_strcpyW(narrow.data(), s);
            }
        }
        for (int id = 0; id < strings && id < 64; id++)
            LOCALE_getstr(db, id);
    }
}

SHOOTER_FUZZ_SEEDS(locale_db, seeds) {
    namespace loc = tools::locale;
    loc::Database plain;
    plain.languages = {{u"Yes", u"No", u"", u"Memory card in slot A"}, {u"Oui", u"Non", u"", u"Carte"}};
    seeds.add("plain", loc::write(plain));

    loc::Database byId = plain;
    byId.byId = true;
    byId.index = {{10, 0}, {20, 1}, {25, 3}, {30, 2}, {40, 9}};
    seeds.add("by_id", loc::write(byId));

    loc::Database single;
    single.languages = {{u"\u00e9t\u00e9 \u0152uvre"}};
    seeds.add("single", loc::write(single));
}
