// Resource requests and undrawn objects, shared by the shell and a level's front-end interface.
#include "source/shell/fehost.h"

#include "source/FEEngine/fegameinterface.h"
#include "source/FEEngine/feobject.h"
#include "source/system/debugmsg.h"

#include <cstdio>
#include <cstring>

namespace fe_host {

namespace {

// The text after the last '\' of a request's name (the whole name without one).
const char* file_part(const char* name) {
    // For "ui\fonts\small" this yields "small", and a name ending in '\' yields an empty string.
    // The result points into the argument, so it lasts only as long as that does.
    const char* slash = std::strrchr(name, '\\');
    return slash ? slash + 1 : name;
}

} // namespace

bool LoadResourceRequests(long count, FEResourceRequest* requests, const ResourceLoader& texture,
                          const ResourceLoader& font) {
    // Only ever goes from true to false. A refused request does not end the loop, so the ones
    // after it are still tried.
    bool all = true;
    for (long i = 0; i < count; ++i) {
        FEResourceRequest& request = requests[i];
        // Cleared before any check, so a request refused below is left with zero handles and not
        // with old ones.
        request.resourceHandle = request.resourceUserData = 0;
        const char* file = request.name ? file_part(request.name) : "";
        // The name is renamed in a copy of our own: the package's name block is not ours to grow.
        char name[NAME_SIZE];
        // snprintf returns the length the whole name needs without its terminator. A name of 255
        // characters fits, while one of 256 returns 256 and is refused rather than loaded under a
        // shortened name.
        if (std::snprintf(name, sizeof name, "%s", file) >= static_cast<int>(sizeof name)) {
            DebugMsg("** Resource name '%.64s...' is too long to load\n", file);
            all = false;
            continue;
        }
        switch (request.type) {
        case RESOURCE_TEXTURE:
            // The loader stands to the left of && so that it runs even after an earlier failure.
            // The other way round, one refusal would skip every later texture and font.
            all = texture(&request, name) && all;
            break;
        case RESOURCE_FONT:
            all = font(&request, name) && all;
            break;
        case RESOURCE_MODEL:
            DebugMsg("** Don't know how to load model file '%s'\n", name);
            all = false;
            break;
        case RESOURCE_MOVIE:
            DebugMsg("** Don't know how to load movie file '%s'\n", name);
            all = false;
            break;
        case RESOURCE_EFFECT:
            DebugMsg("** Don't know how to load effect file '%s'\n", name);
            all = false;
            break;
        default:
            all = false;
            break;
        }
    }
    return all;
}

// Reads the type at once, so the object must not be null. It only prints and changes nothing.
void ReportUndrawnObject(const FEObject* object) {
    switch (object->type) {
    case FE_Model:
        DebugMsg("RenderObject: model NOT IMPLEMENTED\n");
        break;
    case FE_List:
        DebugMsg("RenderObject: list NOT IMPLEMENTED\n");
        break;
    case FE_CodeList:
        DebugMsg("RenderObject: codelist NOT IMPLEMENTED\n");
        break;
    case FE_Movie:
        DebugMsg("RenderObject: movie NOT IMPLEMENTED\n");
        break;
    case FE_Effect:
        DebugMsg("RenderObject: effect NOT IMPLEMENTED\n");
        break;
    case FE_CBVImage:
        DebugMsg("RenderObject: colored image NOT IMPLEMENTED\n");
        break;
    default:
        DebugMsg("RenderObject: unexpected type identifier (%d)!\n", static_cast<int>(object->type));
        break;
    }
}

} // namespace fe_host
