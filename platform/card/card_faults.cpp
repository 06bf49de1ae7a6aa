// Card faults from the command line.
#include "platform/card/card_faults.h"

#include "platform/card/card.h"

#include <cstdlib>

namespace platform {
namespace {

// Turns the text of a command-line fault into a CardFaultPlan and later carries plans out at their
// retrace. Parsing cuts the text at '@', '+' and ':' and translates its words through the name
// tables, then checks each argument against the fault's own rules. Applying keeps no record of
// which plans have run: it only compares the frame number with each plan, so the caller has to
// pass every frame number exactly once, in step with the retraces.
struct Named {
    const char* name;
    int value;
};

constexpr Named kCallNames[] = {
    {"probe", int(CardCall::Probe)},
    {"mount", int(CardCall::Mount)},
    {"check", int(CardCall::Check)},
    {"unmount", int(CardCall::Unmount)},
    {"sector-size", int(CardCall::SectorSize)},
    {"free-blocks", int(CardCall::FreeBlocks)},
    {"format", int(CardCall::Format)},
    {"create", int(CardCall::Create)},
    {"open", int(CardCall::Open)},
    {"fast-open", int(CardCall::FastOpen)},
    {"close", int(CardCall::Close)},
    {"read", int(CardCall::Read)},
    {"write", int(CardCall::Write)},
    {"delete", int(CardCall::Delete)},
    {"fast-delete", int(CardCall::FastDelete)},
    {"rename", int(CardCall::Rename)},
    {"get-status", int(CardCall::GetStatus)},
    {"set-status", int(CardCall::SetStatus)},
    {"set-attributes", int(CardCall::SetAttributes)},
};
constexpr Named kResults[] = {
    {"io", CARD_RESULT_IOERROR},   {"busy", CARD_RESULT_BUSY},         {"noperm", CARD_RESULT_NOPERM},
    {"fatal", CARD_RESULT_FATAL_ERROR}, {"broken", CARD_RESULT_BROKEN},
};
constexpr Named kTears[] = {
    {"none", int(CardTear::None)}, {"torn", int(CardTear::Torn)}, {"whole", int(CardTear::Whole)}};

// Matches the whole word, case included. `*out` keeps its old value when nothing matches. N is
// deduced from the array, so a table can grow without a count to maintain.
template <size_t N> bool lookup(const Named (&table)[N], const std::string& name, int* out) {
    for (const Named& n : table)
        if (name == n.name) {
            *out = n.value;
            return true;
        }
    return false;
}

// Takes decimal digits only, so a sign, a space or a hex prefix is refused. At most 12 digits are
// let through, which cannot overflow the conversion; `*out` is already written when a number turns
// out to be above `limit`.
bool parse_count(const std::string& text, u64 limit, u64* out) {
    if (text.empty() || text.size() > 12) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    *out = std::strtoull(text.c_str(), nullptr, 10);
    return *out <= limit;
}

// Empty pieces are kept: "a::b" gives "a", "" and "b". Even an empty text gives one (empty) piece,
// so callers may read element 0 without a size test.
std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    size_t begin = 0;
    for (;;) {
        size_t end = text.find(at, begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return parts;
        begin = end + 1;
    }
}

} // namespace

bool parse_card_fault(const std::string& text, CardFaultPlan* out, std::string* error) {
    auto refuse = [&](const std::string& why) {
        if (error) *error = "card fault '" + text + "': " + why;
        return false;
    };
    // Filled locally and copied to `*out` only after the last test, so a refused text leaves the
    // caller's plan untouched.
    CardFaultPlan f;
    std::string body = text;
    bool hasFrames = false;
    // The frames are cut off first because the kinds below need to know whether a duration was
    // given.
    size_t at = text.find('@');
    if (at != std::string::npos) {
        body = text.substr(0, at);
        std::vector<std::string> when = split(text.substr(at + 1), '+');
        // "@60+120" gives from 60 and frames 120. Both stay below 2^40, so their sum cannot wrap
        // when the end is computed. "+0" is refused because 0 in `frames` means that the fault has
        // no end.
        if (when.size() > 2 || !parse_count(when[0], u64(1) << 40, &f.from) ||
            (when.size() == 2 && (!parse_count(when[1], u64(1) << 40, &f.frames) || f.frames == 0)))
            return refuse("bad frames (expected @FRAME or @FRAME+FRAMES)");
        hasFrames = when.size() == 2;
    }
    std::vector<std::string> p = split(body, ':');
    if (p.size() < 2 || (p[0] != "a" && p[0] != "b"))
        return refuse("expected SLOT:FAULT with SLOT a or b");
    f.chan = p[0] == "b" ? CARD_SLOT_B : CARD_SLOT_A;
    const std::string& kind = p[1];
    u64 n = 0;
    int value = 0;
    if (kind == "remove" || kind == "foreign") {
        if (p.size() != 2) return refuse(kind + " takes no arguments");
        f.kind = kind == "remove" ? CardFaultPlan::Remove : CardFaultPlan::Foreign;
        // "a:remove@60" therefore empties the slot at frame 60 and puts the card back at 240.
        if (!hasFrames) f.frames = 180;
    } else if (kind == "pull" || kind == "fail") {
        // These two are armed with a number of calls and nothing is undone for them later, so a
        // duration would have no meaning.
        if (hasFrames) return refuse(kind + " happens once: no +FRAMES");
        if (p.size() < 4 || !lookup(kCallNames, p[2], &value)) return refuse("unknown call '" + (p.size() > 2 ? p[2] : "") + "'");
        f.call = static_cast<CardCall>(value);
        if (!parse_count(p[3], 1000000, &n) || n == 0) return refuse("bad count '" + p[3] + "'");
        f.count = u32(n);
        if (kind == "pull") {
            f.kind = CardFaultPlan::Pull;
            if (f.call != CardCall::Read && f.call != CardCall::Write && f.call != CardCall::Format)
                return refuse("only read, write and format can be cut by a pull");
            if (p.size() > 5 || (p.size() == 5 && !lookup(kTears, p[4], &value)))
                return refuse("expected pull:CALL:N[:none|torn|whole]");
            // Without a fifth part `value` still holds the number of the call looked up above, so
            // it may be read as a tear only when there are five.
            f.tear = p.size() == 5 ? static_cast<CardTear>(value) : CardTear::None;
        } else {
            f.kind = CardFaultPlan::Fail;
            if (p.size() != 5 || !lookup(kResults, p[4], &value))
                return refuse("expected fail:CALL:N:RESULT with RESULT io, busy, noperm, fatal or broken");
            f.result = value;
        }
    } else if (kind == "free") {
        // Counts from the text cannot be negative, so the "no limit" value -1 is not reachable
        // here; the bound of 2^20 makes the casts to s32 lossless.
        u64 sectors = 0, entries = 0;
        if (p.size() != 4 || !parse_count(p[2], 1u << 20, &sectors) || !parse_count(p[3], 1u << 20, &entries))
            return refuse("expected free:SECTORS:ENTRIES");
        f.kind = CardFaultPlan::Free;
        f.sectors = s32(sectors);
        f.entries = s32(entries);
    } else if (kind == "time") {
        if (p.size() != 3 || !parse_count(p[2], 0xFFFFFFFFu, &n)) return refuse("expected time:SECONDS");
        f.kind = CardFaultPlan::Time;
        f.seconds = u32(n);
    } else {
        return refuse("unknown fault '" + kind + "' (remove, foreign, pull, fail, free, time)");
    }
    *out = f;
    return true;
}

void card_apply_faults(const std::vector<CardFaultPlan>& faults, u64 frame) {
    for (const CardFaultPlan& f : faults) {
        // With from 60 and frames 120 this branch runs at frame 60 and the one below at 180. Plans
        // take effect in list order, so of two for the same slot and frame the later one is
        // applied last.
        if (frame == f.from) {
            switch (f.kind) {
            case CardFaultPlan::Remove:
                card_remove(f.chan);
                break;
            case CardFaultPlan::Foreign:
                card_insert_foreign(f.chan);
                break;
            case CardFaultPlan::Pull:
                card_pull_during(f.chan, f.call, f.count, f.tear);
                break;
            case CardFaultPlan::Fail:
                card_fail_next(f.chan, f.call, f.count, f.result);
                break;
            case CardFaultPlan::Free:
                card_limit_free(f.chan, f.sectors, f.entries);
                break;
            case CardFaultPlan::Time:
                card_fix_time(f.chan, true, f.seconds);
                break;
            }
        } else if (f.frames > 0 && frame == f.from + f.frames) {
            // Undoes a fault whose time is up. Remove and Foreign end the same way, with the
            // slot's own card put back.
            switch (f.kind) {
            case CardFaultPlan::Remove:
            case CardFaultPlan::Foreign:
                card_insert(f.chan);
                break;
            case CardFaultPlan::Free:
                card_limit_free(f.chan, -1, -1);
                break;
            case CardFaultPlan::Time:
                card_fix_time(f.chan, false, 0);
                break;
            // Pull and Fail have nothing to undo, and the parser leaves their `frames` at 0.
            default:
                break;
            }
        }
    }
}

} // namespace platform
