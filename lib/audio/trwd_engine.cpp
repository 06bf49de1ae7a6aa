// The music engine: the graph walk, events and their timing, and the service passes that keep each
// track's glue fed.
#include "lib/audio/trwd.h"
#include "lib/audio/trwd_private.h"

#include <cstdlib>
#include <cstring>

namespace trwd_engine_detail {

using namespace trwdmap;

// Tracks under 50 ms latency are bank tracks: they play a segment beat by beat and are fed by the
// timer pass, while the rest are streams, queued a whole segment at a time by the task pass.
bool isbank(const TRWDTRACK* t) { return t->latency < 50; }

// Reads the signed alignment byte of a node record: 0 starts at once, -1 aligns to beats, 127
// aligns segment ends, and other values divide the beat unit in `TRWDI_choosebeat`.
int grid(const TRWDPROJECT* p, int n) {
    const u8* r = node(p, n);
    return r ? s8(r[6]) : 0;
}

TRWDTRACK* mastertrack(TRWDPROJECT* p) { return p->master >= 0 ? p->track[p->master] : nullptr; }

// Only an unpaused track that is on a node and has entered a marker can be master. The strict
// comparison lets the lowest index win a tie and keeps a track of latency 0 from being chosen. Run
// it before relying on `p->master`, since tracks stop and pause between passes.
void findmaster(TRWDPROJECT* p) {
    int best = 0;
    p->master = -1;
    for (int j = 0; j < TRWD_MAXTRACKS; j++) {
        const TRWDTRACK* t = p->track[j];
        if (t && !t->paused && t->node >= 0 && t->record >= 0 && t->latency > best) {
            best = t->latency;
            p->master = j;
        }
    }
    p->masterlatency = best;
}

// Picks the first branch whose inclusive range holds the track's control value, or the loop
// counter when `n` is the armed loop node. A count of 2 gives 2, 1, 0 on successive visits; the
// counter then reaches -1 and disarms, so the next arrival loads it afresh. A negative count in
// the record is not decremented. No matching branch returns -1, which ends the walk.
int nextnode(TRWDPROJECT* p, TRWDTRACK* t, int n) {
    const u8* r = node(p, n);
    if (!r) return -1;
    int value = t->control;
    if (n == t->loopnode) {
        value = t->loopcount & 0x7f;
        if (s8(r[9]) > 0) t->loopcount--;
        if (t->loopcount == -1) t->loopnode = -1;
    }
    for (int b = 0; b < r[11]; b++) {
        const u8* branch = r + 12 + 4 * b;
        if (s8(branch[0]) <= value && value <= s8(branch[1])) return s16(u16(branch[2] << 8 | branch[3]));
    }
    return -1;
}

// Replaces a destination by the route list of the node being left. Byte 10 is a 1-based list
// number, 0 for none; list r has its first word offset in entry r - 1 and its end in entry r.
int routenode(const TRWDPROJECT* p, int from, int n) {
    const u8* r = node(p, from);
    if (!r || r[10] == 0) return n;
    const u8* m = p->map;
    const u32 list = p->routes + 4u * r[10];
    const s32 a = s32(u32(m[list - 4]) << 24 | u32(m[list - 3]) << 16 | u32(m[list - 2]) << 8 | m[list - 1]);
    const s32 b = s32(u32(m[list]) << 24 | u32(m[list + 1]) << 16 | u32(m[list + 2]) << 8 | m[list + 3]);
    // The scan goes on with the replaced node, so order matters: the pairs 5 to 7 and then 7 to 9
    // send node 5 to 9.
    for (s32 w = a; w < b; w++) {
        const u8* e = m + u32(w) * 4;
        if (s16(u16(e[0] << 8 | e[1])) == n) n = s16(u16(e[2] << 8 | e[3]));
    }
    return n;
}

TRWDEVENT& entry0(TRWDPROJECT* p) { return p->queue[0]; }

// Brings 64-bit sums back into int range, at most 2^30 ms either way.
int clampms(s64 v) { return v < -(1 << 30) ? -(1 << 30) : v > (1 << 30) ? (1 << 30) : int(v); }

// Adds up what the glue still has to play of the requests in the ring. A request for which the
// glue answers with a negative time counts with its full length.
int remaining(TRWDTRACK* t) {
    s64 rest = 0;
    for (int i = 0; i < t->ringlen; i++) {
        const TRWDREQUEST& q = TRWDI_ring(t)[i];
        if (q.id < 0) continue;
        const int r = TRWDI_glue().timeremaining(t->glue, q.id);
        rest += r < 0 ? q.length : r;
    }
    return clampms(rest);
}

int volumeof(const TRWDTRACK* t) { return (t->volume & 0x7f) * t->volscale / 100; }

// The time from now to the master's next beat.
int timetonextstreambeat(TRWDPROJECT* p, TRWDTRACK* master) {
    // Works backwards from the segment's end: with 8 beats in 4000 ms and 1700 ms left, a beat
    // lasts 500 and the next one is 200 ms away. Returns 0 when the glue gives no status or the
    // beat length rounds down to 0.
    int position = -1, rest = -1;
    if (TRWDI_glue().status(master->glue, &position, &rest) < 0 || rest < 0) return 0;
    const int length = samplelength(p, master->node);
    const int beat = length / beats(p, master->node);
    return beat > 0 ? rest % beat : 0;
}

void eventrestore(TRWDPROJECT* p, int e);

// Hands the track's current node to the glue and notes the request in the ring. A negative result
// means the glue refused it, but beat, start and hold time may have changed by then, so a caller
// that wants to retry must keep a copy of the record. A track without a node has ended its walk:
// the event that took it is undone and the result is 0, not a failure.
int queuenode(TRWDPROJECT* p, TRWDTRACK* t, int immediate) {
    if (t->node < 0) {
        t->lastrequest = -1;
        if (t->record >= 0) eventrestore(p, t->event);
        return 0;
    }
    const int rest = remaining(t);
    int hold = 100;
    if (!isbank(t)) {
        t->beat = -1;
        // With nothing left to play, a stream would begin at once, so it is queued held and
        // `service` releases it at `holdtime`. That is the scheduled start if there is one, else
        // now; 1 stands in for a time of 0, because 0 means no hold.
        if (rest == 0) {
            hold = -1;
            if (t->start)
                t->holdtime = t->start;
            else if (!t->holdtime)
                t->holdtime = trwd.now ? trwd.now : 1;
        }
    } else if (t->beat <= 0) {
        t->beat = 1;
    }
    // While an event is in progress and older sound still plays, -1 is passed instead of a volume;
    // `setvolumes` applies the new one when the event is finished.
    const int volume = entry0(p).pending != 0 && rest != 0 ? -1 : volumeof(t);
    const int id = TRWDI_glue().queuefile(t->glue, hold, t->file, samplestart(p, t->node), volume, t->beat, immediate);
    const int length = samplelength(p, t->node);
    const int count = beats(p, t->node);
    t->beatlength = length / count;
    if (isbank(t)) {
        TRWDTRACK* master = mastertrack(p);
        t->start = 0;
        // Schedules the bank beat on a beat of the master. A wait under half a beat moves on to
        // the following one: with beats of 500 ms on both tracks, a wait of 200 becomes 700, while
        // 300 stays.
        if (master && master != t && grid(p, t->record) == -1) {
            int wait = timetonextstreambeat(p, master);
            if (wait < t->beatlength / 2) wait += master->beatlength;
            t->start = trwd.now + wait;
        }
        t->holdtime = 0;
        // `beat` now names the next beat to queue. After the last one it becomes 0, which tells
        // `seeknextnode` to leave the node: with 4 beats it runs 1, 2, 3, 4, 0.
        t->beat = s8(t->beat + 1 > count ? 0 : t->beat + 1);
    }
    if (id >= 0) {
        // `ringpos` is the slot to write next and wraps at `ringlen`, so the oldest request is
        // overwritten.
        TRWDI_ring(t)[t->ringpos] = TRWDREQUEST{t->node, length, t->beat, id};
        t->ringpos = u8((t->ringpos + 1) % (t->ringlen ? t->ringlen : 1));
        t->lastrequest = id;
    }
    return id;
}

// Gives the tracks held by event `e` their saved volume back. Mode 2 marks a track that had
// nothing to return to and is taken off its node; mode 1 enters the saved node again and queues
// it; any other mode restores the volume only.
void eventrestore(TRWDPROJECT* p, int e) {
    // Queueing a restored node that ends the walk restores again: once is enough.
    static bool restoring = false;
    if (e < 0 || restoring) return;
    restoring = true;
    for (TRWDTRACK* t : p->track) {
        if (!t || t->record < 0 || t->event != e) continue;
        t->volume = s8(t->savedvolume & 0x7f);
        if (t->savedmode == 2) {
            t->node = -1;
            t->lastrequest = -1;
            t->start = 0;
            t->record = -1;
        } else if (t->savedmode == 1) {
            t->node = s16(TRWDI_enternode(p, t, 0, t->savednode));
            t->flags = t->savedmode;
            t->start = 0;
            t->beat = isbank(t) ? 1 : -1;
            t->event = -1;
            queuenode(p, t, 0);
        }
        t->event = -1;
    }
    restoring = false;
}

// Gives every live queue entry of event `e`, in the projects whose slot bit (24 + slot) is in the
// mask, the same deadline, so that a synchronised event falls at one moment in all of them.
void eventdeadline(u32 mask, int e, int deadline) {
    for (int s = 0; s < TRWD_MAXPROJECTS; s++) {
        if (!(mask & (0x01000000u << s)) || !trwdprojects[s].map) continue;
        for (TRWDEVENT& q : trwdprojects[s].queue)
            if (q.pending && q.event == e) q.deadline = deadline;
    }
}

// The action of event `e` for track `t` in the state of its current node (or of the master's).
int eventnode(TRWDPROJECT* p, int e, TRWDTRACK* t, TRWDACTION* out) {
    int state = 0;
    if (const u8* r = node(p, t->node))
        state = r[3] & 0x7f;
    else if (TRWDTRACK* m = mastertrack(p); m && p->master > 0 && node(p, m->node))
        state = node(p, m->node)[3] & 0x7f;
    TRWDACTION a = action(p, e, t->index, state);
    // Bit 7 of the target's state byte marks a restore point; it is passed on as flag 4, which
    // `eventstart` tests.
    if (const u8* r = node(p, a.target); r && (r[3] & 0x80)) a.flags |= 4;
    // An action that keeps the volume and asks for no transition leaves `*out` alone, so the
    // values the caller put there stand. The returned target is still the one from the map.
    if (!((a.volume & 0x80) && !(a.flags & 3))) *out = a;
    return a.target;
}

// Queues what follows on a track: the next beat of the same node for a bank track with beats left,
// otherwise the next node of the graph. If the glue refuses, the whole record is put back, loop
// counter and marker included, so a later pass repeats the same step.
void seeknextnode(TRWDPROJECT* p, TRWDTRACK* t) {
    const TRWDTRACK saved = *t;
    if (isbank(t) && t->beat >= 1 && t->beat <= beats(p, t->node)) {
        // stays on its node for the next beat
    } else {
        const int n = nextnode(p, t, t->node);
        t->node = s16(n >= 0 ? TRWDI_enternode(p, t, t->node, n) : -1);
        t->beat = isbank(t) ? 1 : -1;
    }
    t->start = 0;
    if (queuenode(p, t, 0) < 0) *t = saved;
}

// Carries out queue entry 0 on one track and returns the node it entered, or -1. Setting the
// track's bit in `pending` means it has responded; a return of -1 with the bit still clear makes a
// later pass try again.
int eventstart(TRWDPROJECT* p, TRWDTRACK* t) {
    TRWDEVENT& q = entry0(p);
    if (!q.immediate && !TRWDI_glue().readyfornewrequest(t->glue)) return -1;
    const TRWDTRACK saved = *t;
    const bool hadnode = t->node >= 0;
    const u32 bit = 1u << t->index;
    bool failed = false, keptvolume = false;
    // A jump stores its node complemented, so node 5 is held as -6. The bit is set even when
    // queueing fails, so a jump is tried once.
    if (q.event < 0) {
        const int target = ~q.event;
        t->node = s16(TRWDI_enternode(p, t, t->node, target));
        if (queuenode(p, t, q.immediate) < 0) failed = true;
        if (trwdmap::node(p, target) && sample(p, target) == 0) t->record = s16(target);
        q.pending |= bit;
        return failed ? -1 : t->node;
    }
    // These are the values that remain if `eventnode` reports a default action: present volume, no
    // transition, present node.
    TRWDACTION act{u8(t->volume), 0, t->node};
    const int target = eventnode(p, q.event, t, &act);
    if (q.sync) act.flags |= 0x40;
    if (!(act.volume & 0x80)) {
        // A restore-point action keeps the volume the track plays at; any other saves the old
        // state for the restore and takes the action's volume.
        if (!(act.flags & 4)) {
            t->savedvolume = u8(t->volume);
            t->savedmode = t->flags;
            t->savednode = t->node;
            t->event = q.event;
            t->volume = s8(act.volume);
        } else {
            t->savedmode = 0;
            t->event = -1;
            t->savednode = -1;
        }
    } else {
        keptvolume = true;
    }
    // A synchronised action does not move a track that is already on a node. A silent one is
    // prepared at volume 0 and takes over the volume of its counterpart when `service` releases
    // the hold.
    if (act.flags & 0x40) {
        t->flags |= 0x40;
        if (t->node >= 0)
            failed = true;
        else
            t->volume = 0;
    }
    // Without transition bits the action can change the volume but enters no node; `failed` here
    // means that nothing was queued, not that an error occurred.
    if (!(act.flags & 3)) failed = true;
    if (!failed) {
        t->start = 0;
        int entered = -1;
        if (target >= 0 && act.target >= 0) {
            if (act.flags & 4) {
                t->savedmode = 0;
                t->savednode = -1;
                t->record = s16(target);
            } else {
                // Mode 1 says the track had passed a marker and can be restored, mode 2 that it
                // had not and must go silent again.
                t->savedmode = t->record >= 0 ? 1 : 2;
                t->savednode = s16(target);
            }
            entered = TRWDI_enternode(p, t, t->node, act.target);
        }
        if (entered >= 0) {
            t->node = s16(entered);
            // The master has no other track to align to, so its segment is queued straight away.
            if (p->master == t->index) {
                t->beat = isbank(t) ? 1 : -1;
                failed = queuenode(p, t, q.immediate) < 0;
            } else {
                int delay = 0;
                t->beat = s8(TRWDI_choosebeat(p, t, entered, &delay));
                if (delay > 0) {
                    t->start = clampms(s64(trwd.now) + delay);
                    // The entry collects the latest start of its tracks; `service` keeps it in the
                    // queue, with the volumes unchanged, until that time.
                    if (t->start > q.lateststart) q.lateststart = t->start;
                    // A stream segment waits in the glue, held until the start when nothing plays
                    // before it; a bank track plays its first beat from the service at the start.
                    if (!isbank(t)) failed = queuenode(p, t, q.immediate) < 0;
                } else {
                    failed = queuenode(p, t, q.immediate) < 0;
                }
            }
        } else {
            if (hadnode) {
                if (q.immediate) {
                    TRWDI_glue().stop(t->glue);
                } else if (q.deadline < q.lateststart) {
                    q.deadline = q.lateststart;
                    *t = saved;
                    return -1;
                }
            }
            // Clearing the node without a stop lets sound already queued play out; only an
            // immediate event cuts it off above.
            t->record = -1;
            t->node = -1;
            t->lastrequest = -1;
            q.pending |= bit;
            return -1;
        }
    }
    // The bit is set even if queueing failed, so one refused request cannot hold up the whole
    // event.
    q.pending |= bit;
    if (failed) {
        if (keptvolume) *t = saved;
        return -1;
    }
    return t->node;
}

// Applies the scaled volumes to tracks on a node. A running fade is left alone until the glue
// reports its target; at target 0 the track is then stopped and loses its node.
void setvolumes(TRWDPROJECT* p) {
    for (TRWDTRACK* t : p->track) {
        if (!t || t->node < 0) continue;
        if (t->fadetarget < 0) {
            TRWDI_glue().volume(t->glue, volumeof(t));
            continue;
        }
        if (TRWDI_glue().getvolume(t->glue) != t->fadetarget * t->volscale / 100) continue;
        if (t->fadetarget > 0) {
            TRWDI_glue().volume(t->glue, volumeof(t));
        } else {
            TRWDI_glue().stop(t->glue);
            t->node = -1;
        }
        t->fadetarget = -1;
    }
}

// Serves either the master or all other tracks, and of those only the kind belonging to this pass:
// banks for the timer, streams for the task. Each track first answers a pending event, then a due
// hold, and only then gets new sound queued.
void service(TRWDPROJECT* p, bool masterPass, bool timerPass) {
    const int period = timerPass ? p->timerperiod : p->taskperiod;
    TRWDEVENT& q = entry0(p);
    // Without a master there is no boundary to wait for, so the event is carried out at once
    // unless it is synchronised.
    if (q.pending && p->master < 0 && !q.sync) q.immediate = 1;
    for (int j = 0; j < TRWD_MAXTRACKS; j++) {
        TRWDTRACK* t = p->track[j];
        if (!t || masterPass != (j == p->master) || t->paused || isbank(t) != timerPass) continue;
        const bool pending = q.pending && !(q.pending & (1u << j));
        bool playing = t->node >= 0 && t->record >= 0;
        bool started = false;
        if (pending) {
            // A silent track that is the last one still to respond, with no deadline set, has
            // nothing to wait for. A mask of 0xfffffffb, for instance, leaves only track 2.
            if (!playing && q.deadline == 0 && __builtin_popcount(~q.pending) == 1) q.immediate = 1;
            // The track must act its latency plus one period ahead: with 200 and 20 ms, a deadline
            // at 1000 is taken up from 780 on. Waiting for the next pass could be too late for the
            // glue.
            if ((q.immediate || q.deadline) && (!q.deadline || q.deadline <= trwd.now + t->latency + period)) {
                if (q.sync && !playing) t->holdtime = q.deadline;
                if (eventstart(p, t) < 0) continue;
                playing = started = true;
            }
        }
        if (!playing) continue;
        if (t->holdtime) {
            // Half a period of tolerance releases the hold at the nearest pass: with a period of
            // 10, a hold until 1000 is released from 995 on.
            if (trwd.now + period / 2 < t->holdtime) continue;
            if (t->flags & 0x40) {
                // Flipping the instance bits while keeping the voice selects the same track index
                // in another instance of this project. The new track fades up to that one's volume
                // while the old one fades to 0.
                const u32 other = (p->key ^ 0xf0000000u) | (1u << j);
                TRWDTRACK* o = TRWDI_gettrackptr(int(other));
                if (o && o != t) {
                    t->volume = o->volume;
                    t->volscale = o->volscale;
                    TRWDI_glue().fade(t->glue, volumeof(t), p->crossfade);
                    TRWDI_glue().fade(o->glue, 0, p->crossfade);
                    o->volume = 0;
                    trwd.current = p;
                }
                t->flags &= ~0x40;
            }
            TRWDI_glue().modifyhold(t->glue, 0);
            t->holdtime = 0;
            continue;
        }
        const bool waiting = pending && !q.immediate;
        // A track waiting for an event goes on even when the glue has no room, because its end
        // time is still needed for the deadline.
        if (!waiting && !TRWDI_glue().readyfornewrequest(t->glue)) continue;
        const int rest = remaining(t);
        if (waiting) {
            s64 wait = rest;
            // Adds the beats not yet queued: with `beat` 3 of 4 and 500 ms each, beats 3 and 4 add
            // 1000 ms.
            if (isbank(t) && t->beat > 0) wait += s64(t->beatlength) * (beats(p, t->node) + 1 - t->beat);
            const int end = clampms(s64(trwd.now) + wait);
            // The deadline is the latest end among the waiting tracks. The track that set it may
            // move it either way, but differences up to 10 ms are ignored as jitter; another track
            // can only push it later and then becomes the setter.
            if (q.deadline && q.setter == j) {
                if (std::abs(end - q.deadline) > 10) q.deadline = end;
            } else if (end > q.deadline) {
                q.deadline = end;
                q.setter = j;
            }
            if (q.sync) eventdeadline(0x0f000000u, q.event, q.deadline);
        }
        // Queues no more than needed: sound beyond the latency, or a start still further off than
        // latency plus period, leaves the track for a later pass, so events can still redirect it.
        const bool ahead = t->start ? t->start - trwd.now > t->latency + period : rest > t->latency;
        if (ahead) continue;
        // An immediate event held back by a later deadline is taken here once the track has run
        // out of its segment. If that fails, the walk continues as usual.
        if (pending && q.immediate && t->beat <= 0 && !started && eventstart(p, t) >= 0) continue;
        if (t->fadetarget == 0 && TRWDI_glue().getvolume(t->glue) == 0) {
            TRWDI_glue().stop(t->glue);
            t->node = -1;
            t->fadetarget = -1;
        } else {
            seeknextnode(p, t);
        }
    }
    // Runs after the other tracks, once all bits are set and the last scheduled start has come.
    // Volumes change before the entry is removed, and the next event moves up to slot 0.
    if (!masterPass && q.pending == 0xffffffffu && trwd.now >= q.lateststart) {
        setvolumes(p);
        std::memmove(&p->queue[0], &p->queue[1], sizeof(TRWDEVENT) * (TRWD_MAXEVENTS - 1));
        p->queue[TRWD_MAXEVENTS - 1] = TRWDEVENT{};
    }
}

// One service pass over all projects. If the marker is taken, the pass is skipped rather than
// waiting, since the timer runs on the driver thread.
void pass(bool timerPass) {
    if (trwd.paused || !trwd.initialised) return;
    int idle = 0;
    if (!trwd.busy.compare_exchange_strong(idle, 1, std::memory_order_acquire)) return;
    trwd.passmark = timerPass ? 'B' : ' ';
    trwd.now = TRWDI_glue().milliseconds();
    for (int s = 0; s < TRWD_MAXPROJECTS; s++) {
        TRWDPROJECT* p = &trwdprojects[s];
        if (!p->map) continue;
        trwd.current = p;
        // The marker changes from the placeholder 1 to the project's key, which `TRWDI_enternode`
        // passes to the progress callback.
        trwd.busy.store(int(p->key), std::memory_order_relaxed);
        findmaster(p);
        // The master goes first so that its position and deadline are up to date when the other
        // tracks align to it.
        service(p, true, timerPass);
        service(p, false, timerPass);
    }
    trwd.passmark = ' ';
    TRWDI_release();
}

// Runs `body` for every project matching `handle`, under the busy marker; false when busy.
template <typename F>
bool forprojects(int handle, F body) {
    if (!trwd.initialised || !TRWDI_take()) return false;
    bool any = false;
    for (TRWDPROJECT& p : trwdprojects) {
        if (!TRWDI_matches(p, u32(handle))) continue;
        any = true;
        trwd.current = &p;
        if (!body(p)) break;
    }
    TRWDI_release();
    return any;
}

// Stops every track of the matching projects, whatever track bits the handle holds. It does not
// take the busy marker; the caller must hold it, as `TRWD_event` does when it calls this from
// inside `forprojects`.
void stopall(int handle) {
    for (TRWDPROJECT& p : trwdprojects) {
        if (!TRWDI_matches(p, u32(handle))) continue;
        for (TRWDTRACK* t : p.track) {
            if (!t) continue;
            TRWDI_glue().stop(t->glue);
            t->node = -1;
        }
    }
}

void pauseall(int handle, int pause) {
    // The handle -1 also pauses the library itself, which makes `pass` return at once until the
    // same handle resumes it.
    if (handle == -1) trwd.paused = u8(pause != 0);
    for (TRWDPROJECT& p : trwdprojects) {
        if (!TRWDI_matches(p, u32(handle))) continue;
        for (int j = 0; j < TRWD_MAXTRACKS; j++) {
            TRWDTRACK* t = p.track[j];
            if (!t || !(u32(handle) & (1u << j))) continue;
            TRWDI_glue().pause(t->glue, pause);
            t->paused = u8(pause != 0);
        }
    }
}

} // namespace trwd_engine_detail

using namespace trwd_engine_detail;

// Walks from `n` through control nodes (sample 0 or below) to the first playable node and returns
// it, or -1 if the walk ends. Marker, loop counter and loop node change on the way even when the
// result is -1.
int TRWDI_enternode(TRWDPROJECT* p, TRWDTRACK* t, int from, int n) {
    n = routenode(p, from, n);
    // A walk longer than the node count has met a cycle of control nodes.
    for (int steps = 0; trwdmap::node(p, n) && trwdmap::sample(p, n) <= 0; steps++) {
        if (steps > p->nodes) return -1;
        const int s = trwdmap::sample(p, n);
        const u8* r = trwdmap::node(p, n);
        if (s == 0) {
            t->record = s16(n);
            // The callback runs inside the pass or API call that holds the marker, so calls it
            // makes into the API find the library busy; for bank tracks in a timer pass it runs on
            // the driver thread.
            if (trwd.progress) trwd.progress(trwd.busy.load(std::memory_order_relaxed), n);
        } else if (s == -1 && r[9] != 0 && t->loopnode != n) {
            t->loopcount = s8(r[9]);
            t->loopnode = s16(n);
        }
        const int next = nextnode(p, t, n);
        if (next < 0) return -1;
        // Routes are looked up by the node the track left, not by the control nodes passed on the
        // way.
        n = routenode(p, from, next);
    }
    return trwdmap::node(p, n) ? n : -1;
}

// Works out when a non-master track should start against the master, in ms from now, and on which
// beat. With no usable master position or grid 0 it returns 0 and no delay; `queuenode` then turns
// the beat into 1 for banks and -1 for streams.
int TRWDI_choosebeat(TRWDPROJECT* p, TRWDTRACK* t, int target, int* delay) {
    *delay = 0;
    TRWDTRACK* master = mastertrack(p);
    if (!master || master->record < 0 || grid(p, t->record) == 0) return 0;
    const int M = master->node;
    const u8* mr = trwdmap::node(p, M);
    if (!mr) return 0;
    const s64 Lm = samplelength(p, M), bm = Lm / beats(p, M);
    const s64 Lt = samplelength(p, target), bt = Lt / beats(p, target);
    int elapsedms = -1, restms = -1;
    if (TRWDI_glue().status(master->glue, &elapsedms, &restms) < 0 || elapsedms < 0 || restms < 0) return 0;
    s64 elapsed = elapsedms, rest = restms;
    // For a bank master the beats still to be queued are added: 2000 ms in 4 beats, next beat 3
    // and 200 ms left give a rest of 1200 and so 800 elapsed.
    if (master->beat > 0) {
        rest += s64(master->beatlength) * (beats(p, M) + 1 - master->beat);
        elapsed = Lm - rest;
    }
    const s64 latency = t->latency;
    const s64 position = elapsed + latency;
    const int result = latency < 50 ? 1 : -1;
    const int g = grid(p, t->record);
    // Makes both segments end together. With a master of 4000 ms, 1000 left, a target of 3000 and
    // latency 100, -2000 is too early; one master length more gives a delay of 2000, and both ends
    // fall at 5000.
    if (g == 127) {
        if (Lm <= 0) return result;
        s64 d = rest - Lt;
        if (d < latency) d += ((latency - d + Lm - 1) / Lm) * Lm;
        *delay = clampms(d);
        return result;
    }
    if (g == -1) {
        if (Lt <= 0 || bt <= 0) return result;
        // Finds where the target would be had it looped along with the master: for 2000 ms in 4
        // beats and position 1200, k is 2, so the delay is 300 and the 1-based beat 4.
        const s64 q = ((position % Lt) + Lt) % Lt;
        const s64 k = q / bt;
        *delay = clampms((k + 1) * bt - q);
        return int(k + 2);
    }
    const u8* cr = trwdmap::node(p, t->record);
    // Looks for the first allowed slot not before `position`: byte 8 is the 1-based first slot,
    // byte 7 the step. With a unit of 500, first slot 1, step 4, elapsed 1100 and latency 100,
    // slot 0 moves to 2000 and the delay is 900. A zero in one of these bytes means no delay.
    if (mr[5] && cr[7] && cr[8]) {
        const s64 unit = s64(double(bm) * (double(s8(mr[6])) / double(g)));
        if (unit <= 0) return result;
        s64 d = (cr[8] - 1) * unit;
        const s64 step = cr[7] * unit;
        if (d < position) d += ((position - d + step - 1) / step) * step;
        *delay = clampms(d - elapsed);
    }
    return result;
}

void TRWDI_servicetask() { pass(false); }
void TRWDI_servicetimer() { pass(true); }

// Queues an event for the projects of one voice: 0x0203 is event 3 of voice 2. The low byte of
// `flags` is the priority and also carries the bits for immediate (0x20) and synchronised (0x40).
int TRWD_event(int handle, int word, int flags) {
    const int voice = (word >> 8) & 0xf;
    const int e = word & 0xff;
    const bool any = forprojects(handle, [&](TRWDPROJECT& p) {
        if (p.voice != voice) return true;
        if (e >= p.events) return false;
        TRWDEVENT entry{};
        entry.event = s16(e);
        entry.priority = s8(flags & 0xff);
        entry.immediate = (flags & 0x20) ? 1 : 0;
        entry.sync = (flags & 0x40) ? 1 : 0;
        // Starts as carried out and clears the bit of each selected track that has an action in
        // state 0. If none has, the entry passes through the queue without effect.
        entry.pending = 0xffffffffu;
        for (int j = 0; j < TRWD_MAXTRACKS; j++) {
            if (!p.track[j] || !(u32(handle) & (1u << j))) continue;
            const TRWDACTION a = trwdmap::action(&p, e, j, 0);
            if (!((a.volume & 0x80) && !(a.flags & 3))) entry.pending &= ~(1u << j);
            if (a.flags & 0x80) entry.immediate = 1;
            if (a.flags & 0x40) entry.sync = 1;
        }
        findmaster(&p);
        if (p.master < 0) entry.immediate = 1;
        // Negative flags take the event back: its tracks are restored, nothing is queued, and
        // later projects are not visited.
        if (flags < 0) {
            eventrestore(&p, e);
            return false;
        }
        int at = 0;
        // Keeps the queue in falling priority; an equal priority goes behind those already there.
        // A higher one goes ahead of entry 0, even if that has been carried out in part. On a full
        // queue the last entry falls off.
        while (at < TRWD_MAXEVENTS && p.queue[at].pending && p.queue[at].priority >= flags)
            at++;
        if (at == TRWD_MAXEVENTS) return true; // dropped for this project
        std::memmove(&p.queue[at + 1], &p.queue[at], sizeof(TRWDEVENT) * size_t(TRWD_MAXEVENTS - 1 - at));
        p.queue[at] = entry;
        // Priority 2 is stored as 1, so a later event of priority 2 goes ahead of it. When it
        // reaches the front, all projects are stopped and unpaused through the helpers, because
        // the public calls would find the marker taken.
        if ((flags & 0xff) == 2) {
            p.queue[at].immediate = 1;
            p.queue[at].priority = 1;
            if (at == 0) {
                stopall(-1);
                pauseall(-1, 0);
            }
        }
        return true;
    });
    // A result of 0 says only that a matching project was visited; an event dropped on a full
    // queue gives it too.
    return any ? 0 : TRWD_ERR_BUSY;
}

void TRWD_clearallevents(int handle) {
    forprojects(handle, [](TRWDPROJECT& p) {
        for (TRWDEVENT& q : p.queue)
            q.pending = 0;
        return true;
    });
}

// The handle should select just the track that the node belongs to (byte 2 of its record): meeting
// another selected track first ends the call. The jump overwrites entry 0 instead of queueing
// behind it and frees entry 1.
int TRWD_jump(int handle, int node, int immediate) {
    const bool any = forprojects(handle, [&](TRWDPROJECT& p) {
        findmaster(&p);
        const int now = p.master < 0 ? 1 : immediate;
        if (node < 0 || node >= p.nodes) return false;
        const int plays = trwdmap::node(&p, node)[2];
        for (int j = 0; j < TRWD_MAXTRACKS; j++) {
            if (!p.track[j] || !(u32(handle) & (1u << j))) continue;
            if (j != plays) return false;
            p.queue[0] = TRWDEVENT{s16(~node), 1, u8(now ? 1 : 0), 0, 0, 0, 0, ~(1u << j)};
            p.queue[1].pending = 0;
        }
        return true;
    });
    return any ? 0 : TRWD_ERR_BUSY;
}

// Sets the value `nextnode` compares with the branch ranges, on all tracks of the matching
// projects, whatever track bits the handle has. Values of 128 and more are ignored, though the
// result is still 0.
int TRWD_control(int handle, int value) {
    const bool any = forprojects(handle, [&](TRWDPROJECT& p) {
        if (value < 128)
            for (TRWDTRACK* t : p.track)
                if (t) t->control = s8(value);
        return true;
    });
    return any ? 0 : TRWD_ERR_BUSY;
}

// Beyond timing, the latency decides which track becomes master and, at 50 ms, whether the track
// counts as bank or stream and so which pass feeds it.
int TRWD_latency(int handle, int ms) {
    TRWDTRACK* t = TRWDI_gettrackptr(handle);
    if (!t) return TRWD_ERR_NOTRACK;
    t->latency = u16(ms < 0 ? 0 : ms > 0xffff ? 0xffff : ms);
    return 0;
}

void TRWD_pause(int handle, int pause) {
    if (!trwd.initialised || !TRWDI_take()) return;
    pauseall(handle, pause);
    TRWDI_release();
}

void TRWD_stop(int handle) {
    if (!trwd.initialised || !TRWDI_take()) return;
    stopall(handle);
    TRWDI_release();
}

void TRWD_volume(int handle, int percent) {
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    if (!trwd.initialised || !TRWDI_take()) return;
    if (handle == -1) trwd.defaultscale = u8(percent);
    for (TRWDPROJECT& p : trwdprojects) {
        if (!TRWDI_matches(p, u32(handle))) continue;
        for (int j = 0; j < TRWD_MAXTRACKS; j++) {
            TRWDTRACK* t = p.track[j];
            if (!t || !(u32(handle) & (1u << j))) continue;
            // The scale is kept apart from the track's own volume, so later events still apply it:
            // volume 100 at 50 percent plays at 50.
            t->volscale = s8(percent);
            TRWDI_glue().volume(t->glue, percent * (t->volume & 0x7f) / 100);
        }
    }
    TRWDI_release();
}

void TRWD_fade(int handle, int target, int ms) {
    target = target < 0 ? 0 : target > 127 ? 127 : target;
    if (!trwd.initialised || !TRWDI_take()) return;
    for (TRWDPROJECT& p : trwdprojects) {
        if (!TRWDI_matches(p, u32(handle))) continue;
        for (int j = 0; j < TRWD_MAXTRACKS; j++) {
            TRWDTRACK* t = p.track[j];
            if (!t || !(u32(handle) & (1u << j))) continue;
            TRWDI_glue().fade(t->glue, target, ms);
            t->fadetarget = s8(target);
            // Turns the 0-127 target into a percentage, 127 to 100 and 64 to 50. The scale
            // outlasts the fade, so after a fade to 0 the track stays silent until its scale is
            // set again.
            t->volscale = s8(int(float(target) * 0.78740156f + 0.5f));
            TRWDI_glue().volume(t->glue, volumeof(t));
        }
    }
    TRWDI_release();
}
