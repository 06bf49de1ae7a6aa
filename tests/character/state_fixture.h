#pragma once
// Set-up of the authored-state tests: the task fixture's three-bone character, state files served
// from memory through the state loader (the names asked for are recorded), scripted random draws,
// and the state cache emptied after each test.

#include "tests/character/task_fixture.h"

#include "source/Character/operation.h"
#include "source/Character/state.h"
#include "source/Character/stateiterator.h"
#include "tools/anim/aso_writer.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace character_test {

using IteratorPtr = Norv::Resource::Pointer<Norv::Character::StateIterator>;

class StateTest : public TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        s_current = this;
        Norv::Character::State::SetLoader(&StateTest::ServeFile, this);
        Norv::Character::Operation::SetRandom(&StateTest::Draw);
    }
    void TearDown() override {
        Norv::Character::State::UnloadAll();
        Norv::Character::State::SetLoader(nullptr, nullptr);
        Norv::Character::Operation::SetRandom(nullptr);
        s_current = nullptr;
        TaskTest::TearDown();
        m_files.clear();
    }

    // Serves `bytes` as the file `name` from now on.
    void Serve(const std::string& name, std::vector<u8> bytes) {
        m_files[name] = std::make_unique<std::vector<u8>>(std::move(bytes));
    }
    // Serves the image as "<name>.aso" and loads it.
    StatePtr LoadState(const std::string& name, std::vector<u8> bytes) {
        Serve(name + ".aso", std::move(bytes));
        return Norv::Character::State::Load(name.c_str());
    }
    // A bank object of the tracks (animation i is slot i of a state that carries it).
    static std::vector<u8> TrackBankObject(const std::vector<tools::anim::Track>& tracks) {
        return tools::anim::WriteBankObject(tools::anim::WriteTrackBank(tracks).image);
    }
    // A still track of `frames` frames whose bone 1 is bent by `bend` radians about x.
    static tools::anim::Track StillTrack(int frames, float bend = 0.0f) {
        const float origin[3] = {0, 0, 0};
        return tools::anim::LinearTrack(frames, origin, origin, 0.0f, bend);
    }

    std::vector<std::string> requested; // file names asked of the loader, in order
    std::deque<int> draws;              // the next random draws (0 once used up)
    int drawCount = 0;

private:
    static void* ServeFile(const char* name, int* size, void* context) {
        auto* self = static_cast<StateTest*>(context);
        self->requested.push_back(name);
        auto found = self->m_files.find(name);
        if (found == self->m_files.end()) return nullptr;
        *size = int(found->second->size());
        return found->second->data();
    }
    static int Draw() {
        StateTest* self = s_current;
        ++self->drawCount;
        if (self->draws.empty()) return 0;
        const int draw = self->draws.front();
        self->draws.pop_front();
        return draw;
    }

    static inline StateTest* s_current = nullptr;
    std::map<std::string, std::unique_ptr<std::vector<u8>>> m_files;
};

} // namespace character_test
