#pragma once
// The level's music on a simulated glue: a two-segment map registered as the level's music map and
// the music track created through music_Init, so that the game's music calls reach a real library
// whose track and glue calls a test can read. Undone on destruction.

#include "lib/audio/trwd.h"
#include "lib/audio/trwdsim.h"
#include "source/sound/music.h"
#include "source/sound/soundman.h"
#include "tools/music/music_writer.h"

#include <vector>

namespace shooter_test {

struct MusicBed {
    TRWDSIM sim;
    std::vector<u8> map;

    MusicBed() {
        TRWDI_hostreset();
        TRWDSIM::install(&sim);
        map = tools::music::write(tools::music::two_segment_map(0, 2000, 1000, 2000));
        sim.lengths = {{0, 2000}, {1000, 2000}};
        g_SoundMan.m_musicMap = map.data();
        g_SoundMan.m_musicMapSize = int(map.size());
        music_Init("data\\1\\1_1\\sound\\main.mus", 0);
    }
    ~MusicBed() {
        music_Cleanup();
        g_SoundMan.m_musicMap = nullptr;
        g_SoundMan.m_musicMapSize = 0;
        TRWDSIM::install(nullptr);
        TRWDI_hostreset();
        gMusicCurEvent = -1;
        MusicPaused = 0;
    }
    MusicBed(const MusicBed&) = delete;
    MusicBed& operator=(const MusicBed&) = delete;

    TRWDTRACK* track() const { return TRWDI_gettrackptr(gMusicHandle); }
    int count(const char* prefix) const {
        int n = 0;
        for (const std::string& c : sim.calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }
};

} // namespace shooter_test
