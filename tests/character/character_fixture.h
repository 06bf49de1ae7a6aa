#pragma once
// Shared set-up of the character layer's tests: a disc in a temporary directory (the loader's
// fixture), the animation memory started, debug messages and the animation library's messages on
// and captured, and every cache of the layer (level bank, skeleton data, model loaders) emptied
// after each test.

#include "lib/prismanim/animprint.h"
#include "source/Character/animation.h"
#include "source/Character/skeleton.h"
#include "source/system/prismloader.h"
#include "tests/loader/loader_fixture.h"
#include "tests/support/text_count.h"

#include <string>
#include <vector>

namespace character_test {

class CharacterTest : public loadertest::LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        Norv::Character::Animation::Init();
        platform::set_logging(true);
        PrismAnim::SetPrintSink([](const char* text) { loadertest::reports() += text; });
    }
    void TearDown() override {
        Norv::Character::Animation::Shutdown();
        Norv::Character::SkeletonData::Shutdown();
        Norv::PrismLoader::Shutdown();
        platform::set_logging(false);
        PrismAnim::SetPrintSink(nullptr);
        LoaderTest::TearDown();
    }

    // The debug messages since the last call.
    static std::string TakeMessages() {
        std::string text;
        text.swap(loadertest::reports());
        return text;
    }
    static size_t Said(const std::string& what) { return console_test::CountOf(loadertest::reports(), what); }

    // A file on the disc (call `start()` once the files are in place).
    void PutFile(const std::string& name, const std::vector<u8>& bytes) { put(name, bytes); }
};

} // namespace character_test
