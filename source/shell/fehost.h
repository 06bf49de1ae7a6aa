#pragma once
// What the front end's two hosts, the shell and a level's front-end interface, share: meeting a
// package's resource requests and the lines of the object types neither draws.

#include "platform/types.h"

#include <functional>

class FEObject;
struct FEResourceRequest;

namespace fe_host {

// The kinds of resource a package requests.
constexpr u32 RESOURCE_TEXTURE = 1, RESOURCE_FONT = 2, RESOURCE_MODEL = 3, RESOURCE_MOVIE = 4,
              RESOURCE_EFFECT = 5;
// The bytes of a request's renamed name, with its terminator.
constexpr int NAME_SIZE = 256;

// Loads one texture or font request under `name`, a NAME_SIZE-byte copy the loader may rename in
// place; answers whether the request was met.
using ResourceLoader = std::function<int(FEResourceRequest* request, char* name)>;

// Meets `count` requests: each one's handles are cleared, its name is cut to the text after its
// last '\' in a bounded copy (a name that does not fit is refused with a line), textures and fonts
// go to their loaders, models, movies and effects are refused with their "Don't know how to load"
// line and other kinds silently. Answers whether every request was met.
bool LoadResourceRequests(long count, FEResourceRequest* requests, const ResourceLoader& texture,
                          const ResourceLoader& font);

// Prints the debug line of an object the hosts do not draw: a model, list, code list, movie,
// effect or coloured image ("NOT IMPLEMENTED"), or a type they do not know.
void ReportUndrawnObject(const FEObject* object);

} // namespace fe_host
