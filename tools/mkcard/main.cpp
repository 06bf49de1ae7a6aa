// mkcard: writes memory-card images (the files `--cards DIR` holds as slot_a.card and slot_b.card),
// lists their files and extracts them.
//
//   mkcard write VARIANT OUT [SECTORS]   a card image (see `mkcard variants`); SECTORS: 128
//   mkcard variants                      the variants, with what `CARDMount` answers for each
//   mkcard list IMAGE                    the card's geometry and files
//   mkcard extract IMAGE NAME|#N OUT     one file's bytes (whole sectors)
//   mkcard check IMAGE                   each file of this program opened through the card
//                                        library's driver: its blocks, its header's state and
//                                        its payload verified (version, profile name); status 1
//                                        when the card does not mount or a header or payload fails
//                                        (an unclosed temporary copy of a cut-off save is only
//                                        reported: it holds no save)

#include "platform/os/host.h"
#include "tools/card/card_check.h"
#include "tools/card/card_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr, "usage: mkcard write VARIANT OUT [SECTORS]\n"
                         "       mkcard variants\n"
                         "       mkcard list IMAGE\n"
                         "       mkcard extract IMAGE NAME|#N OUT\n"
                         "       mkcard check IMAGE\n");
    return 2;
}

int run(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    if (command == "variants" && argc == 2) {
        for (const tools::card::Variant& v : tools::card::variants())
            std::printf("%-16s mounts with %4d: %s\n", v.name, int(v.mountResult), v.what);
        return 0;
    }
    if (command == "write" && (argc == 4 || argc == 5)) {
        unsigned long sectors = tools::card::ci::kDefaultSectorCount;
        if (argc == 5) {
            char* end = nullptr;
            sectors = std::strtoul(argv[4], &end, 10);
            if (*end || sectors == 0 || sectors > tools::card::ci::kMaxSectorCount) {
                std::fprintf(stderr, "mkcard: SECTORS must be 1-%u\n", tools::card::ci::kMaxSectorCount);
                return 2;
            }
        }
        std::vector<u8> image = tools::card::write_variant(argv[2], u32(sectors));
        if (image.empty()) {
            std::fprintf(stderr, "mkcard: unknown variant '%s' (see mkcard variants)\n", argv[2]);
            return 2;
        }
        if (!tools::card::write_image_file(argv[3], image)) {
            std::fprintf(stderr, "mkcard: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if ((command == "list" && argc == 3) || (command == "extract" && argc == 5) || (command == "check" && argc == 3)) {
        std::vector<u8> image;
        if (!tools::card::read_image_file(argv[2], &image)) {
            std::fprintf(stderr, "mkcard: cannot read %s\n", argv[2]);
            return 1;
        }
        if (command == "check") {
            platform::OsConfig config;
            config.clock = platform::ClockMode::Virtual;
            platform::os_boot(config);
            std::string text;
            bool ok = tools::card::check_image(image, &text);
            std::fputs(text.c_str(), stdout);
            return ok ? 0 : 1;
        }
        if (command == "list") {
            std::string text;
            bool ok = tools::card::list_image(image, &text);
            std::fputs(text.c_str(), ok ? stdout : stderr);
            return ok ? 0 : 1;
        }
        std::vector<u8> bytes;
        std::string why;
        if (!tools::card::extract_file(image, argv[3], &bytes, &why)) {
            std::fprintf(stderr, "mkcard: %s\n", why.c_str());
            return 1;
        }
        if (!tools::card::write_image_file(argv[4], bytes)) {
            std::fprintf(stderr, "mkcard: cannot write %s\n", argv[4]);
            return 1;
        }
        return 0;
    }
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkcard: %s\n", e.what());
        return 1;
    }
}
