#pragma once
// Builders of front-end objects, scripts, tracks and keys for tests, standing in for the package
// reader: an object with a default data block, scripts appended to it, tracks set up like the
// reader's "FI"/"Ti" tags and keys given as values.
//
//   FEObject* o = fe_test::MakeObject<FEImage>();
//   FEScript* s = fe_test::AddScript(o, "Init", 100, FE_SCRIPT_LOOP);
//   FEKeyTrack* t = fe_test::AddTrack(s, FE_TRACK_POSITION, FE_INTERP_LINEAR, FE_TRACK_HOLD);
//   fe_test::SetBase(t, FEVector3{0, 0, 0});
//   fe_test::AddKey(t, 0, FEVector3{}); fe_test::AddKey(t, 100, FEVector3{10, 0, 0});
//   o->SetScript(s, true);

#include "platform/os/host.h"
#include "source/FEEngine/fepackage.h"
#include "source/FEEngine/fetypelib.h"

#include <initializer_list>
#include <string>

namespace fe_test {

// An object of kind T with a data block of dataSize bytes (the kind's size when 0) holding the
// type library's defaults: opaque white, size (1, 1, 1), identity rotation.
template <class T = FEObject> T* MakeObject(u32 dataSize = 0, const char* name = nullptr) {
    T* o = new T;
    if (dataSize == 0) {
        switch (o->type) {
        case FE_Image: dataSize = FE_IMAGE_DATA_SIZE; break;
        case FE_CBVImage: dataSize = FE_CBV_IMAGE_DATA_SIZE; break;
        case FE_AnimImage: dataSize = FE_ANIM_IMAGE_DATA_SIZE; break;
        default: dataSize = FE_BASE_DATA_SIZE; break;
        }
    }
    o->SetDataSize(dataSize);
    o->template SetData<FEColor>(0, FEColor(255, 255, 255, 255));
    o->template SetData<FEQuaternion>(40, FEQuaternion{});
    o->template SetData<FEVector3>(56, FEVector3{1, 1, 1});
    if (name) o->SetName(name);
    return o;
}

// A script appended to the object's list (not made current).
inline FEScript* AddScript(FEObject* o, const char* name, s32 length, u32 mode = FE_SCRIPT_PLAY_ONCE) {
    auto* s = new FEScript;
    s->SetName(name);
    s->length = length;
    s->flags = mode;
    o->scripts.AddTail(s);
    return s;
}

// A track for the field of that index, inserted in data-offset order (the reader's "Ti"), with the
// field's parameter type and size and the script's length. The track array is rebuilt: pointers to
// the script's other tracks become invalid (find them again with FindTrack).
inline FEKeyTrack* AddTrack(FEScript* s, FEKeyTrack_Indices field, u8 interpType = FE_INTERP_LINEAR,
                            u8 endMode = FE_TRACK_HOLD, u8 paramType = 0) {
    static constexpr u8 kFieldTypes[FE_NUM_TRACK_INDICES] = {FE_PARAM_COLOR,   FE_PARAM_VECTOR3, FE_PARAM_VECTOR3,
                                                             FE_PARAM_QUATERNION, FE_PARAM_VECTOR3, FE_PARAM_VECTOR2,
                                                             FE_PARAM_VECTOR2, FE_PARAM_COLOR,   FE_PARAM_COLOR,
                                                             FE_PARAM_COLOR,   FE_PARAM_COLOR};
    if (paramType == 0) paramType = kFieldTypes[field];
    const s32 offset = FETrackOffsets[field];
    s32 at = 0;
    while (at < s->trackCount && s->tracks[at].dataOffset < offset)
        ++at;
    // Rebuild the array one longer, moving the tracks (keys included) across.
    FEKeyTrack* old = s->tracks;
    const s32 n = s->trackCount;
    s->tracks = nullptr;
    s->trackCount = 0;
    s->SetTrackCount(n + 1);
    for (s32 i = 0, j = 0; i < n + 1; ++i) {
        if (i == at) continue;
        s->tracks[i].CopyFrom(old[j], false);
        ++j;
    }
    delete[] old;
    FEKeyTrack* t = &s->tracks[at];
    t->paramType = paramType;
    t->paramSize = static_cast<u8>(FEKeyTypeSize[paramType]);
    t->interpType = interpType;
    t->interpAction = endMode;
    t->length = s->length;
    t->dataOffset = offset;
    return t;
}

template <class V> void SetBase(FEKeyTrack* t, const V& value, s32 time = 0) {
    t->baseKey.time = time;
    t->baseKey.Set(value);
}

// A delta key appended in time order; value as stored (a difference for linear tracks).
template <class V> FEKeyNode* AddKey(FEKeyTrack* t, s32 time, const V& value) {
    auto* k = new FEKeyNode;
    k->time = time;
    k->Set(value);
    t->InsertKey(k);
    return k;
}

// Events of a script, in the order given.
inline void SetEvents(FEScript* s, std::initializer_list<FEEvent> events) {
    s->events.SetCount(static_cast<long>(events.size()));
    s32 i = 0;
    for (const FEEvent& e : events)
        s->events.events[i++] = e;
}

// One response entry: a number parameter, or a text for the package-name types.
struct ResponseSpec {
    s32 type;
    u32 param = 0;
    s32 target = 0;
    const char* text = nullptr;
};

// A response list for a message, appended to an object's or a package's responses.
inline FEMessageResponse* AddResponses(FEMinList& responses, u32 message, std::initializer_list<ResponseSpec> entries) {
    auto* list = new FEMessageResponse;
    list->message = message;
    list->SetCount(static_cast<unsigned long>(entries.size()));
    u32 i = 0;
    for (const ResponseSpec& e : entries) {
        FEResponse& r = list->responses[i++];
        r.type = e.type;
        if (e.text)
            r.SetParam(e.text);
        else
            r.SetParam(e.param);
        r.target = e.target;
    }
    responses.AddTail(list);
    return list;
}

// Captures the debug messages of its lifetime (logging on).
class DebugCapture {
public:
    DebugCapture() : m_logging(platform::logging()) {
        Text().clear();
        platform::set_report_sink([](const char* text) { Text() += text; });
        platform::set_logging(true);
    }
    ~DebugCapture() {
        platform::set_logging(m_logging);
        platform::set_report_sink(nullptr);
    }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    static std::string& Text() {
        static std::string text;
        return text;
    }

private:
    bool m_logging;
};

} // namespace fe_test
