// Fuzz target: animation banks as the loader hands them over. The input is
//
//   u32 n (big-endian); n u32 offsets of pointer words; the bank image (record at offset 0)
//
// where each listed word holds an offset into the image. The harness relocates those words to
// the image's address, as the loader leaves a linked object, constructs the bank, and creates,
// evaluates and deletes every animation it gives: every evaluation, events reported to a handler
// table whose entries all read what they are given, state searches, and pose animations over a
// built palette bank; the character layer's id map is built over the bank and searched. Nothing
// may read outside the image or the buffers the harness hands in.

#include "fuzz/fuzz_support.h"
#include "lib/prismanim/animbank.h"
#include "lib/prismanim/animprint.h"
#include "lib/prismanim/memorypool.h"
#include "lib/prismanim/channels.h"
#include "lib/prismanim/containers.h"
#include "lib/prismanim/stateless.h"
#include "source/Character/animation.h"
#include "tools/anim/bank_writer.h"
#include "tools/anim/channel_writer.h"
#include "tools/anim/sample_character.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace fuzz_anim_bank {

using namespace PrismAnim;

constexpr int kHandlers = 256;

void Quiet(const char*) {}

void Start() {
    static bool started = false;
    if (started) return;
    started = true;
    SetPrintSink(Quiet);
    Initializer::InitInternal(256 * 1024, true);
}

// Output of any kind's Eval: a pose, a handler table (null entries) or a state block.
union Output {
    float pose[POSE_FLOATS];
    EventHandler* handlers[kHandlers];
    State state;
};

// Reads everything it is handed, so that a record or parameter block outside its bounds is seen.
class Recorder : public EventHandler {
public:
    void HandleEvent(const void* event, const void* data, float time) override {
        const auto* record = static_cast<const EventRecord*>(event);
        sum += record->handler + u32(record->time == time);
        if (data) { // only Csis events have data here: raw events pass the (null) user data
            const auto* csis = static_cast<const CsisEventData*>(data);
            for (u32 i = 0; i < csis->count; ++i)
                sum += u32(csis->parameters[i]);
        }
    }
    u32 sum = 0;
};

class AnyState : public StateTest {
public:
    bool Test(const State& state) const override { return state.bytes[STATE_BYTES - 1] == 0x5A; }
};

EventHandler** Handlers() {
    static Recorder recorder;
    static EventHandler* table[kHandlers];
    for (EventHandler*& h : table)
        h = &recorder;
    return table;
}

const PosePaletteBank& Palettes() {
    static tools::anim::PaletteBankBuilder builder;
    static bool built = false;
    if (!built) {
        built = true;
        tools::anim::AddSamplePalettes(builder);
        builder.add_palette(2, 0, {0, POSE_FLOATS - 4});
        builder.add_pose(1, std::vector<float>(8, 0.5f));
    }
    return builder.bank();
}

// Eval gives one output to every child of a compound, so a compound's children are run one by one
// with an output each understands (a pose, or a handler table when it reports events).
void EvalAlone(FnAnim* anim, float t0, float t1) {
    static Output out;
    if (anim->GetType() == AnimTypeId::CompoundChannel) {
        auto* compound = static_cast<FnCompoundChannel*>(anim);
        for (u32 i = 0; i < compound->GetNumChildren(); ++i)
            if (FnAnim* child = compound->GetChild(i)) EvalAlone(child, t0, t1);
        return;
    }
    std::memset(&out, 0, sizeof out);
    const AnimTypeId::Type kind = anim->GetType();
    if (kind == AnimTypeId::RawEventChannel || kind == AnimTypeId::CsisEventChannel)
        anim->Eval(t0, t1, reinterpret_cast<float*>(Handlers()));
    else
        anim->Eval(t0, t1, out.pose);
}

void Exercise(FnAnim* anim) {
    static Output out;
    const float times[] = {-1.0f, 0.0f, 0.5f, 1.0f, 3.75f, 59.0f, 1.0e6f, std::nanf("")};
    BoneMask mask(false);
    for (int bone = 0; bone < MAX_POSE_BONES; bone += 3)
        mask.SetBone(bone, true);
    float length = 0.0f;
    anim->GetLength(length);
    anim->GetTargetCheckSum();
    anim->GetAttributes();
    anim->GetPhaseChan();
    int count = 0, lowest = 0, highest = 0;
    BoneMask bones(false);
    anim->GetAnimatedBones(&bones, count, lowest, highest);
    for (bool seconds : {false, true}) {
        anim->UseFPS(seconds);
        float previous = 0.0f;
        for (float t : times) {
            std::memset(&out, 0, sizeof out);
            anim->EvalSQT(t, out.pose, nullptr);
            anim->EvalSQT(t, out.pose, &mask);
            EvalAlone(anim, previous, t);
            anim->EvalEvent(previous, t, Handlers(), nullptr);
            std::memset(&out, 0, sizeof out);
            anim->EvalState(t, &out.state);
            float found = 0.0f;
            anim->FindTime(AnyState(), previous, found);
            anim->EvalPose(t, &Palettes(), out.pose);
            PhaseValue phase{};
            anim->EvalPhase(t, phase);
            std::memset(&out, 0, sizeof out);
            anim->EvalVel2D(t, out.pose);
            anim->EvalWeights(t, out.pose);
            previous = t;
        }
    }
}

std::vector<uint8_t> Encode(const tools::anim::Image& image) {
    ByteWriter w;
    w.put_be_u32(u32(image.pointers.size()));
    for (u32 at : image.pointers)
        w.put_be_u32(at);
    w.put_bytes(image.bytes.data(), image.bytes.size());
    return w.take();
}

} // namespace fuzz_anim_bank

SHOOTER_FUZZ_TARGET(anim_bank, data, size) {
    if (size > (1u << 20)) return;
    Start();
    ByteCursor in(data, size);
    const u32 count = in.be_u32();
    if (!in.ok() || u64(count) * 4 > in.remaining()) return;
    std::vector<u32> pointers(count);
    for (u32& at : pointers)
        at = in.be_u32();
    // An exact-size copy in the arena (below 4 GiB), so that a read past the end is caught.
    std::vector<u8> image(in.remaining());
    if (!image.empty()) std::memcpy(image.data(), data + in.pos(), image.size());
    const u32 base = ptr32<u8>(image.data()).word();
    for (u32 at : pointers)
        if (u64(at) + 4 <= image.size())
            store_be_u32(image.data() + at, base + load_be_u32(image.data() + at));

    MemoryPoolManager* manager = MemoryPoolManager::gMemoryManager;
    manager->ResetPoolAux();
    AnimBank* bank = AnimBank::Construct(image.data(), ByteView(image.data(), image.size()), "fuzz");
    if (!bank) return;
    const std::vector<Norv::Character::AnimID> ids = Norv::Character::Animation::BuildIdMap(bank);
    for (size_t i = 1; i < ids.size(); ++i)
        if (ids[i - 1].id > ids[i].id || ids[i].index >= bank->GetCount()) __builtin_trap();
    for (u32 i = 0; i <= bank->GetCount() && i < 4096; ++i) {
        FnAnim* anim = bank->NewFnAnim(i);
        if (!anim) continue;
        Exercise(anim);
        manager->DeleteFnAnimAux(anim);
    }
    AnimBank::Destroy(bank);
}

SHOOTER_FUZZ_SEEDS(anim_bank, seeds) {
    using tools::anim::BankWriter;
    seeds.add("empty", Encode(BankWriter().finish().image));

    // One map of every kind, as far as a head goes; compound and stateless ones with attributes.
    BankWriter all;
    const size_t attributes = all.add_attributes({{1, 0x1E000000u}, {7, 3}});
    for (u16 kind = 0; kind < AnimTypeId::NumTypes; ++kind) {
        const size_t at = all.add_head(kind, u16(0x100 + kind), 0);
        if (kind == AnimTypeId::CompoundChannel || kind == AnimTypeId::StatelessQ ||
            kind == AnimTypeId::StatelessF3)
            all.image().put_pointer(attributes);
        else
            all.image().put_null();
        all.image().out().put_fill(28);
        all.add_animation(0x1000 + kind, at);
    }
    all.add_animation(0xDEAD, std::nullopt);
    seeds.add("every_kind", Encode(all.finish().image));

    seeds.add("channels", Encode(tools::anim::WriteChannelSampleBank().image));
    seeds.add("sample_character", Encode(tools::anim::SampleBank().image));

    BankWriter named;
    named.add_animation(1, named.add_head(AnimTypeId::CompoundChannel, 0, 16));
    tools::anim::BankImage open = named.finish();
    open.image.bytes.back() = 'x'; // the last name runs to the end of the image
    seeds.add("unterminated_name", Encode(open.image));
}
