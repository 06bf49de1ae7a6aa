// The button map and button navigation.
#include "source/FEEngine/febuttonmap.h"

#include "source/FEEngine/fealloc.h"
#include "source/FEEngine/fegameinterface.h"
#include "source/FEEngine/feobject.h"
#include "source/FEEngine/fepad.h"

#include <cmath>

namespace fe_button_nav {

// The search passes: origin offsets and the wrap bit each needs (0: always).
struct Pass {
    FEVector2 offset;
    u32 wrapBit;
};
// The unshifted pass comes first, and only a strictly lower score replaces the best, so a direct
// hit wins a tie with a wrapped one. Going left from x = 20, the 640 pass searches from x = 660
// and finds a button at x = 600 just 60 away.
constexpr Pass kPasses[] = {
    {{0, 0}, 0}, {{640, 0}, FE_WRAP_HORIZONTAL}, {{-640, 0}, FE_WRAP_HORIZONTAL},
    {{0, 480}, FE_WRAP_VERTICAL}, {{0, -480}, FE_WRAP_VERTICAL},
};
// Both the score of a button outside the cone and the limit for the final choice: a button inside
// the cone that scores this much or more is refused too.
constexpr float kRejected = 1500.0f;

} // namespace fe_button_nav

FEButtonMap::~FEButtonMap() {
    Pvx_free(buttons);
}

void FEButtonMap::SetCount(unsigned long n) {
    // Only the array is freed, never the objects in it. The pointer is cleared before the early
    // return for 0, so the destructor cannot free it twice.
    Pvx_free(buttons);
    buttons = nullptr;
    count = 0;
    if (n == 0) return;
    buttons = static_cast<FEObject**>(FE_ALLOC(n * sizeof(FEObject*))); // zero-filled
    count = static_cast<u32>(n);
}

void FEButtonMap::ComputeButtonLocation(FEObject* button, FEGameInterface* game, FEVector2& out) {
    FEVector3 position = button->GetPosition();
    FEMatrix4 context;
    if (game && button->renderContext != 0 && game->GetContextTransform(button->renderContext, context))
        FEMultMatrix(&position, &context, &position);
    out = {position.x, position.y};
}

FEObject* FEButtonMap::GetButtonFrom(FEObject* current, long direction, FEGameInterface* game,
                                     FEButtonWrapMode wrap) const {
    using namespace fe_button_nav;
    if (!current || direction < 0 || direction >= FE_NUM_DIRECTIONS) return nullptr;
    const FEVector2 dir = DirectionVectors[direction];
    FEVector2 origin;
    ComputeButtonLocation(current, game, origin);
    float best = 1e30f;
    u32 bestIndex = 0;
    for (const Pass& pass : kPasses) {
        if (pass.wrapBit && !(wrap & pass.wrapBit)) continue;
        const FEVector2 start{origin.x + pass.offset.x, origin.y + pass.offset.y};
        for (u32 i = 0; i < count; ++i) {
            FEObject* button = buttons[i];
            if (!button || button == current || (button->flags & FE_OBJ_NOT_SELECTABLE)) continue;
            FEVector2 at;
            ComputeButtonLocation(button, game, at);
            const float dx = at.x - start.x, dy = at.y - start.y;
            const float dist = std::sqrt(dx * dx + dy * dy);
            // A button on the search origin has no direction, and dividing by its distance would
            // fail.
            if (dist < 0.0001f) continue;
            // Only a non-negative cosine is squared, so a button behind stays below 0.25 and is
            // rejected. At 45 degrees and 100 away the score is (1 - 0.5) * 200 + 100 = 200, which
            // loses to a button straight ahead at 150.
            float c = (dx / dist) * dir.x + (dy / dist) * dir.y;
            if (c >= 0) c *= c;
            const float score = c < 0.25f ? kRejected : (1 - c) * 200 + dist;
            if (score < best) {
                best = score;
                bestIndex = i;
            }
        }
    }
    // With no candidate, best is still 1e30 and the index 0 is not used, which also covers an
    // empty map.
    return best < kRejected ? buttons[bestIndex] : nullptr;
}
