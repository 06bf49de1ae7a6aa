// The music engine on the simulated glue: transition timing against the master track, the event
// queue, the graph walk with its loops and routes, restores, deadlines over two tracks, and the
// busy marker between the API and the service passes.

#include "music_fixture.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

namespace tm = tools::music;

// Drives the music engine through its simulated glue. A test builds a map in memory, registers it,
// creates tracks for a project key, sends events or jumps, and lets run() advance the clock so
// that the timer and task entries do their passes. Results are read from the project and track
// fields and from the calls and requests the simulation recorded. Where an exact moment matters,
// the playing state is written straight into the tracks and the simulation instead of being played
// up to. The map goes in before its tracks are created.
constexpr u32 kKey = 0x11000000;

// Sample numbers count from 1, so segment(1, ...) plays m.samples[0]; nodes with zero or a
// negative number play nothing themselves. With no branches given, nothing follows the segment.
tm::Node segment(s16 sample, u8 track, std::vector<tm::Branch> branches = {}, u8 bars = 1, u8 beats = 8) {
    tm::Node n;
    n.sample = sample;
    n.track = track;
    n.bars = bars;
    n.beats = beats;
    n.branches = std::move(branches);
    return n;
}

tm::Node marker(u8 track, s8 grid, s16 to) {
    tm::Node n;
    n.sample = 0;
    n.track = track;
    n.grid = grid;
    // The range -128 to 127 covers every s8 value, so this branch is taken whatever it is compared
    // with.
    n.branches = {tm::Branch{-128, 127, to}};
    return n;
}

// Two tracks: node 0 a 4000 ms segment of 8 beats on track 0, node 1 a 2000 ms one on track 1,
// markers 2 (grid 127), 3 (grid -1) and 4 (grid 0) on track 1 leading to node 1, 5 on track 0.
tm::Map two_track_map() {
    tm::Map m;
    m.tracks = 2;
    m.events = 3;
    // Both segments have a beat of 500 ms, 4000 over 8 and 2000 over 4, so the beat arithmetic is
    // the same whichever of them is the target.
    m.nodes = {segment(1, 0, {{-128, 127, 0}}), segment(2, 1, {{-128, 127, 1}}, 1, 4), marker(1, 127, 1),
               marker(1, -1, 1), marker(1, 0, 1), marker(0, 0, 0)};
    m.actions = {tm::Action{}, tm::Action{127, 1, 2}};
    m.samples = {{0, 4000}, {1000, 2000}};
    return m;
}

class MusicEngine : public MusicTest {
protected:
    // Track 0 of a two-segment map (segments of 2000 ms, latency 750) playing A after event 0;
    // null when the map or the track was refused.
    TRWDTRACK* playingA(const tm::Map& m) {
        // The simulation looks lengths up by a sample's start, so these pairs have to agree with
        // the samples in the map.
        sim.lengths = {{0, 2000}, {1000, 2000}};
        if (add(m) != 0 || create(kKey, 0, 750) < 0) return nullptr;
        TRWD_event(-1, 0, 1);
        run(100);
        return project().track[0];
    }
    // The master (track 0) plays node 0 begun `elapsed` ms ago; track 1 (latency 750) has entered
    // marker `record`.
    void masterPlaying(int elapsed, int record) {
        ASSERT_EQ(add(two_track_map()), 0);
        ASSERT_GE(create(kKey, 0, 1000), 0);
        ASSERT_GE(create(kKey, 1, 750), 0);
        // Nothing is really played here: the track fields, the simulated request and the project's
        // master number are each set by hand and must agree. The request's begin time is set back
        // by `elapsed`, which fixes how much of the 4000 ms segment is left.
        TRWDTRACK* m = project().track[0];
        m->node = 0;
        m->record = 5;
        sim.tracks[0].queue.push_back(TRWDSIMREQUEST{sim.nextId++, 0, 4000, -1, 127, false, sim.now - elapsed});
        project().master = 0;
        project().track[1]->record = s16(record);
    }
};

TEST_F(MusicEngine, TransitionsAlignWithTheMastersSegmentEndOrBeat) {
    const struct {
        const char* what;
        int elapsed, record, target, delay, beat;
    } cases[] = {
        {"end-aligned, 3000 ms left", 1000, 2, 1, 1000, -1},
        {"end-aligned, 1500 ms left: one master segment later", 2500, 2, 1, 3500, -1},
        {"beat match at 1700 ms of a 500 ms beat", 950, 3, 0, 300, 5},
        {"no grid", 1000, 4, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // masterPlaying adds a map and creates tracks each time, so every case needs an emptied
        // engine and a clock back at 10000.
        TearDown();
        SetUp();
        masterPlaying(c.elapsed, c.record);
        // -99 is not a delay any case expects, so a call that leaves the value unset shows up.
        int delay = -99;
        EXPECT_EQ(TRWDI_choosebeat(&project(), project().track[1], c.target, &delay), c.beat);
        EXPECT_EQ(delay, c.delay);
    }
}

TEST_F(MusicEngine, SegmentsWithoutLengthOrBeatsGiveNoDelay) {
    tm::Map m = two_track_map();
    // Without a length or bars there is no segment end to align with and no beat length to divide
    // by. Both markers, the end-aligned 2 and the beat-matched 3, must then fall back to no delay.
    m.samples[0].length = 0;
    m.nodes[0].bars = 0;
    ASSERT_EQ(add(m), 0);
    ASSERT_GE(create(kKey, 0, 1000), 0);
    ASSERT_GE(create(kKey, 1, 750), 0);
    project().track[0]->node = 0;
    project().track[0]->record = 5;
    sim.tracks[0].queue.push_back(TRWDSIMREQUEST{sim.nextId++, 0, 4000, -1, 127, false, sim.now - 100});
    project().master = 0;
    for (int record : {2, 3}) {
        project().track[1]->record = s16(record);
        int delay = -99;
        TRWDI_choosebeat(&project(), project().track[1], 0, &delay);
        EXPECT_EQ(delay, 0) << "marker " << record;
    }
}

TEST_F(MusicEngine, EventsQueueByPriorityAndTheLowestSeventeenthIsDropped) {
    ASSERT_EQ(add(two_track_map()), 0);
    ASSERT_GE(create(kKey, 0), 0);
    // Events 0, 2 and 1 arrive with priorities 1, 3 and 2, so the queue has to reorder them to 2,
    // 1, 0.
    for (int flags : {1, 3, 2})
        EXPECT_EQ(TRWD_event(-1, flags - 1, flags), 0);
    // Flags 2 is a stop event: it keeps its place and then counts as priority 1.
    EXPECT_EQ(project().queue[0].event, 2);
    EXPECT_EQ(project().queue[1].event, 1);
    EXPECT_EQ(project().queue[2].event, 0);
    EXPECT_EQ(project().queue[0].priority, 3);
    EXPECT_EQ(project().queue[1].priority, 1);
    EXPECT_EQ(project().queue[0].immediate, 1) << "no master track";

    TRWD_clearallevents(-1);
    for (int i = 0; i < TRWD_MAXEVENTS; i++)
        TRWD_event(-1, 0, 5);
    // Every place is now held by an event of priority 5, so this one of priority 1 finds no room.
    // Dropping it is not reported as an error: the call still returns 0.
    EXPECT_EQ(TRWD_event(-1, 1, 1), 0);
    for (const TRWDEVENT& q : project().queue)
        EXPECT_EQ(q.event, 0) << "the lower 17th event was dropped";
    EXPECT_EQ(TRWD_event(-1, 7, 1), 0) << "an event the map lacks ends the call";
    EXPECT_EQ(project().queue[0].event, 0);
}

TEST_F(MusicEngine, AStopEventInFirstPlaceStopsAndResumesAllMusic) {
    ASSERT_EQ(add(two_track_map()), 0);
    ASSERT_GE(create(kKey, 0), 0);
    TRWDTRACK* t = project().track[0];
    t->node = 0;
    TRWD_pause(-1, 1);
    ASSERT_EQ(trwd.paused, 1);
    // The queue is empty, so the stop event takes first place and acts inside the call; no pass
    // runs before the checks below. It lifts the pause as well as stopping the track.
    EXPECT_EQ(TRWD_event(-1, 1, 2), 0);
    EXPECT_EQ(t->node, -1);
    EXPECT_EQ(trwd.paused, 0);
    EXPECT_EQ(t->paused, 0);
    EXPECT_EQ(project().queue[0].priority, 1);
    EXPECT_EQ(project().queue[0].immediate, 1);
    EXPECT_EQ(sim.calls.back(), "pause 0 0");
}

TEST_F(MusicEngine, TheWalkFollowsLoopCountsAndRoutesAndEndsAfterTheLastNode) {
    // 0 marker -> 1 loop point (twice to 2, then 3); 2 -> 1; 3 -> 3, routed to 4 on leaving 3; 4 ends.
    tm::Map m;
    tm::Node loop;
    loop.sample = -1;
    loop.loops = 2;
    // The branch is chosen by the loops still to go: 1 or more leads to node 2, and 0 leads on to
    // node 3.
    loop.branches = {{1, 127, 2}, {0, 0, 3}};
    tm::Node three = segment(2, 0, {{-128, 127, 3}});
    three.route = 1;
    m.nodes = {marker(0, 0, 1), loop, segment(1, 0, {{-128, 127, 1}}), three, segment(3, 0)};
    // Node 3's own branch leads back to itself, so without this route the walk would never reach
    // node 4.
    m.routes = {{tm::Route{3, 4}}};
    m.actions = {tm::Action{}};
    m.samples = {{100, 1000}, {200, 1000}, {300, 1000}};
    sim.lengths = {{100, 1000}, {200, 1000}, {300, 1000}};
    ASSERT_EQ(add(m), 0);
    ASSERT_GE(create(kKey, 0, 500), 0);
    EXPECT_EQ(TRWD_jump(-1, 0, 1), 0);
    // The four 1000 ms samples need about 4000 ms, so 8000 leaves time to see that nothing more is
    // queued: 100 twice for the two loops, then 200, then 300.
    run(8000);
    EXPECT_EQ(queued(), (std::vector<int>{100, 100, 200, 300}));
    EXPECT_EQ(project().track[0]->node, -1) << "nothing follows node 4";
    EXPECT_EQ(project().track[0]->loopnode, -1);
}

TEST_F(MusicEngine, ACycleOfControlNodesEndsTheWalk) {
    tm::Map m;
    tm::Node a, b;
    a.sample = -2;
    a.branches = {{-128, 127, 1}};
    b.sample = -3;
    b.branches = {{-128, 127, 0}};
    m.nodes = {a, b};
    m.actions = {tm::Action{}};
    ASSERT_EQ(add(m), 0);
    ASSERT_GE(create(kKey, 0), 0);
    // The two nodes lead to each other and neither plays anything, so a walk that went on until it
    // found a segment would never return. The engine has to give up and report -1.
    EXPECT_EQ(TRWDI_enternode(&project(), project().track[0], -1, 0), -1);
}

TEST_F(MusicEngine, AnEventEntersItsSegmentWhereThePlayingOneEnds) {
    const tm::Map m = tm::two_segment_map(0, 2000, 1000, 2000);
    sim.lengths = {{0, 2000}, {1000, 2000}};
    ASSERT_EQ(add(m), 0);
    ASSERT_GE(create(kKey, 0, 750), 0);
    TRWD_event(-1, 0, 1);
    run(100);
    ASSERT_EQ(queued(), std::vector<int>{0}) << "A at once: nothing played";
    ASSERT_NE(sim.playing(0), nullptr) << "the held request was released";
    const int aBegins = sim.playing(0)->begins;
    // This puts the event about a second into the second repeat of A, away from any boundary, so
    // an entry that ignored the playing segment would be noticed.
    run(3000);
    TRWD_event(-1, 1, 1);
    const int sent = sim.now;
    run(6000);
    // B follows the end of a segment of A, at most two segments after the event.
    int bBegins = -1, lastABegins = -1;
    // The requests are in the order they were queued, so the loop ends with the last start of A
    // and the first start of B.
    for (const TRWDSIMREQUEST& r : sim.tracks[0].queue) {
        if (r.start == 0) lastABegins = r.begins;
        if (r.start == 1000 && bBegins < 0) bBegins = r.begins;
    }
    ASSERT_GE(bBegins, 0);
    EXPECT_EQ(bBegins, lastABegins + 2000) << "right after the last A";
    EXPECT_EQ((bBegins - aBegins) % 2000, 0);
    EXPECT_LE(bBegins - sent, 4000);
    EXPECT_EQ(project().track[0]->record, 3);
}

TEST_F(MusicEngine, TheLatestTrackSetsTheEventsDeadline) {
    tm::Map m = two_track_map();
    m.actions = {tm::Action{}, tm::Action{127, 1, 5}, tm::Action{127, 1, 2}};
    m.set(1, 0, 0, 1);
    m.set(1, 1, 0, 2);
    ASSERT_EQ(add(m), 0);
    ASSERT_GE(create(kKey, 0, 1000), 0);
    ASSERT_GE(create(kKey, 1, 750), 0);
    sim.lengths = {{0, 4000}, {1000, 2000}};
    for (int j : {0, 1}) {
        TRWDTRACK* t = project().track[j];
        t->node = s16(j);
        t->record = s16(j == 0 ? 5 : 2);
        const int length = j == 0 ? 4000 : 2000, begun = j == 0 ? 1000 : 300;
        // The same id goes into the simulated request and into the track's ring, which is how the
        // engine can match them, so nextId may only advance after the second use.
        sim.tracks[j].queue.push_back(TRWDSIMREQUEST{sim.nextId, j * 1000, length, -1, 127, false, sim.now - begun});
        TRWDI_ring(t)[0] = TRWDREQUEST{j, length, -1, sim.nextId++};
    }
    EXPECT_EQ(TRWD_event(-1, 1, 1), 0);
    // The mask ~3 has bits 0 and 1 clear, matching the two tracks created above.
    EXPECT_EQ(project().queue[0].pending, ~3u);
    EXPECT_EQ(project().queue[0].immediate, 0) << "a master plays";
    run(50);
    // Track 0 has 4000 - 1000 = 3000 ms left and track 1 has 2000 - 300 = 1700. The later end
    // wins, so the deadline is 13000 on the clock and the setter is track 0.
    EXPECT_EQ(project().queue[0].deadline, 10000 + 3000) << "the master's segment ends last";
    EXPECT_EQ(project().queue[0].setter, 0);
}

TEST_F(MusicEngine, ASynchronisedEventCrossfadesFromTheOtherInstanceOfTheVoice) {
    const tm::Map m = tm::two_segment_map(0, 2000, 1000, 2000);
    sim.lengths = {{0, 2000}, {1000, 2000}};
    ASSERT_EQ(add(m), 0);
    // The same map is registered twice so that each key gets a project of its own. Events below
    // use a key with its low bit set instead of -1, which keeps each event to one instance.
    ASSERT_EQ(add(m), 0);
    const u32 first = 0x11000000, second = 0x21000000;
    ASSERT_GE(create(first, 0), 0);
    ASSERT_GE(create(second, 0), 0);
    TRWD_event(int(first | 1), 0, 1);
    run(100);
    TRWDTRACK* playing = project(0).track[0];
    TRWDTRACK* joining = project(1).track[0];
    ASSERT_EQ(playing->node, 2);
    // Volume 100 and scale 80 are set by hand so that finding them on the joining track proves
    // they were taken over from this one.
    playing->volume = 100;
    playing->volscale = 80;
    // Forgetting the earlier calls means the fades and the release counted below can only come
    // from the switch.
    sim.calls.clear();

    // The flags combine priority 1 with 0x40, the bit that asks for the synchronised switch.
    EXPECT_EQ(TRWD_event(int(second | 1), 1, 0x41), 0);
    EXPECT_EQ(project(1).queue[0].sync, 1);
    run(100);
    EXPECT_EQ(joining->node, 4) << "the second instance plays B";
    EXPECT_EQ(joining->volume, 100) << "at the volume the first had";
    EXPECT_EQ(joining->volscale, 80);
    EXPECT_EQ(joining->flags & 0x40, 0) << "the switch is done";
    EXPECT_EQ(playing->volume, 0);
    const int fadeIn = std::count(sim.calls.begin(), sim.calls.end(), "fade 1 80 1000");
    const int fadeOut = std::count(sim.calls.begin(), sim.calls.end(), "fade 0 0 1000");
    EXPECT_EQ(fadeIn, 1) << "the joining track fades in over the crossfade time";
    EXPECT_EQ(fadeOut, 1) << "the playing one fades out";
    EXPECT_EQ(std::count(sim.calls.begin(), sim.calls.end(), "release 1"), 1);
}

TEST_F(MusicEngine, ARestoreEventPutsBackWhatTheEventChanged) {
    tm::Map m = tm::two_segment_map(0, 2000, 1000, 2000);
    m.actions[0].volume = 90;
    TRWDTRACK* t = playingA(m);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->node, 2);
    EXPECT_EQ(t->volume, 90);
    EXPECT_EQ(t->event, 0);
    // Flags of -1 turn the call into a restore of event 0. It takes effect at once, with no pass
    // in between.
    EXPECT_EQ(TRWD_event(-1, 0, -1), 0);
    EXPECT_EQ(t->volume, 127) << "the saved volume";
    EXPECT_EQ(t->node, -1) << "the track had no node record before the event";
    EXPECT_EQ(t->event, -1);
}

TEST_F(MusicEngine, AnEventToARestorePointKeepsTheVolumeAndSavesNothing) {
    tm::Map m = tm::two_segment_map(0, 2000, 1000, 2000);
    m.actions[0].volume = 90;
    m.actions[1].volume = 40;
    m.nodes[3].restore = true; // B's marker
    TRWDTRACK* t = playingA(m);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->volume, 90);
    // 0x21 is priority 1 plus the 0x20 bit, which makes the event act without waiting for the
    // segment to end.
    TRWD_event(-1, 1, 0x21); // at once
    run(100);
    EXPECT_EQ(t->node, 4) << "B plays";
    // B's action asks for 40, but its marker is a restore point, so the 90 set by the first event
    // remains.
    EXPECT_EQ(t->volume, 90) << "the volume stays";
    EXPECT_EQ(t->event, -1) << "nothing to restore";
    EXPECT_EQ(t->savednode, -1);
    EXPECT_EQ(t->savedmode, 0);
}

TEST_F(MusicEngine, TheBusyMarkerKeepsTheApiAndThePassesApart) {
    ASSERT_EQ(add(tm::two_segment_map(0, 2000, 1000, 2000)), 0);
    ASSERT_GE(create(kKey, 0, 750), 0);
    // A pass holds the marker: the API refuses or does nothing.
    trwd.busy.store(int(kKey));
    EXPECT_EQ(TRWD_event(-1, 0, 1), TRWD_ERR_BUSY);
    EXPECT_EQ(TRWD_jump(-1, 0, 1), TRWD_ERR_BUSY);
    EXPECT_EQ(TRWD_control(-1, 3), TRWD_ERR_BUSY);
    EXPECT_EQ(create(kKey, 1), TRWD_ERR_BUSY);
    EXPECT_EQ(TRWD_destroy(-1), nullptr);
    EXPECT_EQ(project().queue[0].pending, 0u);
    // An API call holds it: a pass is skipped.
    trwd.busy.store(-1);
    // The simulated clock stands at 10000, so a pass that ran would be expected to move this away
    // from 0.
    trwd.now = 0;
    TRWDI_servicetask();
    TRWDI_servicetimer();
    EXPECT_EQ(trwd.now, 0) << "no pass ran";
    trwd.busy.store(0);

    // The timer entry on another thread between API calls: every call either ran or was refused,
    // and the marker ends free.
    std::atomic<bool> done{false};
    std::atomic<int> passes{0};
    std::thread driver([&] {
        while (!done.load()) {
            TRWDI_servicetimer();
            passes++;
        }
    });
    // At least 20000 calls are made, and more until the other thread has done 1000 passes, so the
    // two really overlap. The upper limit ends the loop if that thread hardly gets to run. The
    // mask keeps the control value between 0 and 127.
    for (long i = 0; i < 50000000 && (passes.load() < 1000 || i < 20000); i++) {
        const int r = TRWD_control(-1, int(i & 127));
        ASSERT_TRUE(r == 0 || r == TRWD_ERR_BUSY) << r;
    }
    done = true;
    // Joining first means no pass can still be holding the marker when it is read below.
    driver.join();
    EXPECT_GT(passes.load(), 0);
    EXPECT_EQ(trwd.busy.load(), 0);
}

TEST_F(MusicEngine, AJumpToASegmentLoopingOnItselfKeepsPlayingIt) {
    // The match's music: its start jumps to node 0, a marker before one segment that loops on itself.
    sim.lengths = {{0, 2000}};
    ASSERT_EQ(add(tm::one_segment_map(0, 2000)), 0);
    ASSERT_GE(create(kKey, 0, 500), 0);
    ASSERT_EQ(TRWD_jump(-1, 0, 1), 0);
    run(7000);
    std::vector<int> begins;
    for (const TRWDSIMREQUEST& r : sim.tracks[0].queue)
        if (r.start == 0) begins.push_back(r.begins);
    ASSERT_GE(begins.size(), 3u) << "the segment again and again";
    // A gap would make the difference larger than 2000 and an overlap smaller, so equality shows
    // that the segment repeats seamlessly.
    for (size_t i = 1; i < begins.size(); i++)
        EXPECT_EQ(begins[i] - begins[i - 1], 2000) << "each repeat right after the one before";
    EXPECT_EQ(project().track[0]->node, 1);
}

} // namespace
