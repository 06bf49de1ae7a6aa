#pragma once
// The screen handlers that are not built yet. Each is its own class, so that the factory's table
// (shellfactory.cpp) already binds every package name to the class that will serve it, and so that
// a package of such a screen gets a handler now: it plays the shell sounds of its sound messages
// (the base's) and ignores every other message. A screen built later takes its class out of this
// file into a header of its own; the factory's table stays as it is.

#include "source/shell/packagehandler.h"

// A handler that ignores every message.
class PackageHandlerStub : public PackageHandler {
public:
    int HandleEvent(unsigned int, FEObject*, unsigned long) override { return 0; }
};

// Options: game, difficulty, controller, audio, layouts, heads-up display, language.
class HandlerGameOptions final : public PackageHandlerStub {};
class HandlerDifficulty final : public PackageHandlerStub {};
class HandlerControllerOptions final : public PackageHandlerStub {};
class HandlerAudioConfig final : public PackageHandlerStub {};
class HandlerCustomController final : public PackageHandlerStub {};
class HandlerControllerLayout final : public PackageHandlerStub {};
class HandlerHUDPreferences final : public PackageHandlerStub {};
class HandlerLanguageMenu final : public PackageHandlerStub {};

// Co-op set-up.
class HandlerCoopTempLaunch final : public PackageHandlerStub {};
class HandlerCoop4WaySplit final : public PackageHandlerStub {};

