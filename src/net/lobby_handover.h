#pragma once
// The game's side of the start-up hand-over with the lobby stub: a program started by a lobby
// takes its command line from the lobby's session name; a program started neither by a lobby
// nor by the stub starts the stub, which starts it again through the lobby.

#include <string>

namespace qorse::net {

// True when a lobby started this program; the session name, when it has one, goes to *name.
bool GetLobbySessionName(std::string* name);
// Starts `springboard` beside this program with this program's path and command line; true
// when it started.
bool SpawnLobbyStub(const std::string& command_line);

}  // namespace qorse::net
