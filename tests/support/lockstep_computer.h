#pragma once
// One computer of a network game on the in-process network, for tests that run two to four
// whole games side by side: its App with the program's world, interpreter and message queue,
// its network frame on the network's clock, and no display. A test derives from it to count
// what its messages do there and to look at its world.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app.h"
#include "net/in_process_network.h"
#include "net/network_frame.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/program_world.h"

namespace qorse::testing {

class NoDisplay : public qorse::DisplayService {
public:
    bool Init(qorse::platform::WindowHandle, bool) override { return true; }
    void Present() override {}
    void FlushDirtyRects() override {}
    void Release() override {}
};

struct LockstepComputer {
    LockstepComputer(qorse::net::InProcessNetwork& network, int number) : frame(app) {
        world = AttachProgramWorld(app.game);
        app.MessageQueue.Init(qorse::kMessageQueueRecords, qorse::kGameMessageSize);
        app.NetworkGame = 1;
        app.services.net = &frame;
        app.services.display = &display;
        app.AdoptInterpreter(std::make_unique<qorse::Interpreter>(qorse::GameOperatorTable(), qorse::ConstantTable()));
        frame.lockstep().SetInterface(&network.Computer(number));
        frame.lockstep().SetClock([&network] { return network.now() * 10; });
    }
    ~LockstepComputer() {
        app.game.StopFindMoveThread();
        app.services.net = nullptr;
        app.services.display = nullptr;
    }
    LockstepComputer(const LockstepComputer&) = delete;
    LockstepComputer& operator=(const LockstepComputer&) = delete;

    void Run(const std::string& text) { ASSERT_TRUE(app.interpreter->ExecuteText(text)) << text; }
    // One frame as the program runs it: the tick, the lockstep's pulse, the messages, and the
    // sprites removed meanwhile freed at their fixed points.
    void Frame() {
        app.game.Tick();
        app.game.FreeRemovedSprites();
        frame.PulseLockstep();
        frame.PumpMessages();
        app.game.FreeRemovedSprites();
    }

    qorse::App app;
    NoDisplay display;
    qorse::net::NetworkFrame frame;
    ProgramWorld world;
};

}  // namespace qorse::testing
