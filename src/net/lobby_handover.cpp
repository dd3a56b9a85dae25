/*
 * Asks the lobby layer whether a lobby launched this program, and can start the helper program
 * that sits in the same folder. The two functions share no state.
 */
#include "net/lobby_handover.h"

#include <memory>

#include "platform/debug_output.h"
#include "platform/direct_play.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace qorse::net {

bool GetLobbySessionName(std::string* name) {
    std::unique_ptr<platform::DirectPlayLobby> lobby;
    if (platform::DirectPlayLobbyCreate(&lobby) != platform::DP_OK) return false;
    uint32_t size = 0;
    // Anything but "the buffer is too small" means that no lobby started this program.
    if (lobby->GetConnectionSettings(0, nullptr, &size) != platform::DPERR_BUFFERTOOSMALL) return false;
    platform::DpLobbyConnection settings;
    if (lobby->GetConnectionSettings(0, &settings, &size) != platform::DP_OK) return false;
    // Without a session name the result is still true and *name keeps the caller's value.
    if (settings.session && !settings.session->session_name.empty()) *name = settings.session->session_name;
    return true;
}

bool SpawnLobbyStub(const std::string& command_line) {
    const std::string path = platform::ProgramFilePath();
    if (path.empty() || path.size() > 256) return false;
    // For /opt/game/prog this gives /opt/game/springboard. Without a slash, rfind's npos plus 1
    // wraps to 0, leaving the bare name.
    const std::string stub = path.substr(0, path.rfind('/') + 1) + "springboard";
    int pid = 0;
    const int error = platform::StartProgram(stub, {path, command_line}, "", {}, &pid);
    if (error != 0) {
        platform::DebugOutput("cannot start " + stub + ": " + platform::SystemErrorText(error) + "\r\n");
        return false;
    }
    return true;
}

}  // namespace qorse::net
