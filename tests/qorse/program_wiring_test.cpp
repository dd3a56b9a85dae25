// The program as it is wired: every type that the dispatcher runs a handler for has exactly
// one, entered by one subsystem's table, and no table enters a type that runs no handler.
// (Registering replaces, so a type that two tables enter would quietly lose one handler.)

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "messages/message_types.h"
#include "net/multiplayer.h"
#include "qorse/program.h"

namespace qorse {
namespace {

TEST(ProgramWiring, EveryHandledTypeHasExactlyOneHandler) {
    std::array<int, kMessageTypeCount + 1> entered{};
    auto enter = [&entered](int type) {
        ASSERT_TRUE(IsValidMessageType(type)) << type;
        ++entered[static_cast<size_t>(type)];
    };
    for (int type : GameMessageHandlerTypes()) enter(type);
    for (const auto& row : net::MultiplayerMessageHandlers()) enter(row.type);
    for (int type = 1; type <= kMessageTypeCount; ++type) {
        // Every handler-dispatched type has its subsystem's handler.
        const bool handled = MessageTypeOf(type).dispatch == DispatchKind::kHandler;
        EXPECT_EQ(entered[static_cast<size_t>(type)], handled ? 1 : 0) << GetMessageName(type);
    }
}

}  // namespace
}  // namespace qorse
