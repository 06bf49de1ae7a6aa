// The engine's frame: the update (pad phase, then steps of at most 20 ticks with messages and
// commands) and the render walk with its depth sort.
#include "source/FEEngine/feengine.h"

#include "source/FEEngine/fegroup.h"

#include <algorithm>

// --- update ------------------------------------------------------------------------------------

void FEEngine::Update(long ticks) {
    if (debugHooks && gameInterface) gameInterface->DebugMessageBeginUpdate();
    if (executing) {
        if (inputsEnabled) {
            // Cleared before the packages run, so that the bits tested after the loop come from
            // this update alone.
            consumedButtons = 0;
            if (mouseEnabled && gameInterface) {
                FEMouseInfo info;
                gameInterface->GetMouseInfo(info);
                mouse.Update(info, static_cast<unsigned long>(ticks));
            }
            // Bit n of joyPadMask selects pad n, so a mask of 5 updates pads 0 and 2. Without a
            // game interface a selected pad is still updated, with no buttons down.
            for (u32 n = 0; n < numJoyPads && joyPads; ++n)
                if (joyPadMask >> n & 1)
                    joyPads[n].Update(gameInterface ? gameInterface->GetJoyPadMask(static_cast<unsigned char>(n)) : 0,
                                      static_cast<unsigned long>(ticks));
            movieDemoScreen = 0;
            for (FEPackage *p = activePackages.GetFirst(), *next; p; p = next) {
                // The successor is read before the package is handled, so the loop does not need p
                // to stay in the list while it is processed.
                next = FENextPackage(p);
                CheckMovieDemoScreen(p->GetName());
                ProcessPadsForPackage(p);
                if (mouseEnabled) ProcessMouseForPackage(p);
            }
            // Hold time is taken off only after the last package has had its turn. It comes off
            // every pad, including those that joyPadMask leaves out.
            for (int bit = 0; bit < FE_NUM_PAD_BUTTONS; ++bit)
                if (consumedButtons >> bit & 1)
                    for (u32 n = 0; n < numJoyPads && joyPads; ++n)
                        joyPads[n].DecrementHold(1ul << bit, holdAmount[bit]);
            // Cleared only after the loop above has used the amounts; a leftover would be
            // subtracted again in a later update.
            for (u32& amount : holdAmount)
                amount = 0;
            repeatingDirections = repeatingDirectionsNext;
        }
        long remaining = ticks;
        // The body runs at least once, so an update of 0 ticks still handles messages and
        // commands. 50 ticks run as steps of 20, 20 and 10.
        do {
            const long step = std::min(remaining, FE_MAX_STEP);
            // The mask is 0 only for the first step after a render made while executing. That step
            // clears renderedSinceUpdate, so the following steps get all ones until the next such
            // render.
            FEPackage::uHoldDirtyFlags = renderedSinceUpdate ? 0 : 0xFFFFFFFF;
            for (FEPackage *p = activePackages.GetFirst(), *next; p; p = next) {
                next = FENextPackage(p);
                p->Update(this, step);
            }
            ProcessMessageQueue();
            ProcessPackageCommands();
            // Messages present after the commands are handled in this same step. The commands do
            // not run again after this second pass; what it causes there waits for the next step.
            if (messageQueue.GetHead()) ProcessMessageQueue();
            renderedSinceUpdate = 0;
            remaining -= step;
        } while (remaining > 0);
    } else {
        // While not executing, the packages get the whole time in one call, and input, messages
        // and commands are left alone.
        for (FEPackage *p = activePackages.GetFirst(), *next; p; p = next) {
            next = FENextPackage(p);
            p->Update(this, ticks);
        }
    }
    if (debugHooks && gameInterface) gameInterface->DebugMessageEndUpdate();
}

// --- render ------------------------------------------------------------------------------------

void FEEngine::Render() {
    FEMatrix4 view;
    view.Identify();
    if (gameInterface) {
        gameInterface->GetViewTransformation(&view);
        FEMatrix4 identity;
        identity.Identify();
        for (FEPackage* p = activePackages.GetFirst(); p; p = FENextPackage(p)) {
            // Context numbers restart for each package: 0 stands for objects outside any group,
            // and groups count from 1.
            renderContextCount = 0;
            gameInterface->BeginPackageRendering(p);
            // The sorter is emptied for each package, so depth orders objects only within their
            // package and the packages themselves follow list order.
            objectSorter.Clear();
            for (auto* o = static_cast<FEObject*>(p->objects.head); o; o = static_cast<FEObject*>(o->next)) {
                if (FEGroup* group = o->AsGroup())
                    RenderGroup(group, identity, view, 0);
                else
                    RenderObject(o, view, 0);
            }
            objectSorter.SortObjects();
            gameInterface->RenderObjectList(objectSorter.entries, objectSorter.count);
            gameInterface->EndPackageRendering(p);
        }
    }
    renderedSinceUpdate = executing;
}

void FEEngine::RenderObject(FEObject* object, const FEMatrix4& matrix, u16 context) {
    if (object->GetColor().a == 0) return;
    const FEVector3 pivot = object->GetData<FEVector3>(16);
    const FEVector3 position = object->GetPosition();
    FEVector3 at{pivot.x + position.x, pivot.y + position.y, pivot.z + position.z};
    FEMultMatrix(&at, &matrix, &at);
    object->renderContext = context;
    // Only objects in front of the view plane are listed. The depth is that of pivot plus
    // position, so an object is dropped whole when that point has z of 0 or less.
    if (at.z > 0) objectSorter.Add(object, at.z);
}

void FEEngine::RenderGroup(FEGroup* group, const FEMatrix4& parent, const FEMatrix4& view, u16 context) {
    // Returning here leaves out the whole subtree and uses up no context number.
    if (group->GetColor().a == 0) return;
    if ((group->flags & FE_OBJ_HIDE_WHEN_STOPPED) && !executing) return;
    // v -> R(v - pivot) + pivot + position, as a row-vector matrix.
    const FEVector3 pivot = group->GetData<FEVector3>(16);
    const FEVector3 position = group->GetPosition();
    FEMatrix4 local;
    group->GetData<FEQuaternion>(40).GetMatrix(&local);
    // The pivot is rotated while local still holds the rotation alone; the translation goes in
    // afterwards. With pivot x 10, position x 5 and a half turn about z, moved.x is 10 and the
    // translation 25, so the pivot lands at -10 + 25 = 15, its own place plus the position.
    const FEVector3 back{-pivot.x, -pivot.y, -pivot.z};
    FEVector3 moved;
    FEMultMatrix(&moved, &local, &back);
    local[12] = moved.x + pivot.x + position.x;
    local[13] = moved.y + pivot.y + position.y;
    local[14] = moved.z + pivot.z + position.z;
    FEMatrix4 groupMatrix, childMatrix;
    FEMultMatrix(&groupMatrix, &local, &parent);
    // Nested groups receive groupMatrix, without the view, and plain children childMatrix, with
    // it. Passing childMatrix down to a group would apply the view twice.
    FEMultMatrix(&childMatrix, &groupMatrix, &view);
    group->renderContext = context;
    // The group itself keeps the number of the context around it; the new number is for its
    // children, and the interface hears of it before any child is visited.
    const u16 number = ++renderContextCount;
    gameInterface->GenerateRenderContext(number, group);
    for (auto* child = static_cast<FEObject*>(group->children.head); child; child = static_cast<FEObject*>(child->next)) {
        if (FEGroup* inner = child->AsGroup())
            RenderGroup(inner, groupMatrix, view, number);
        else
            RenderObject(child, childMatrix, number);
    }
}
