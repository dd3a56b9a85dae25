// The lobby stub: it starts the game as a lobby application, so that the game obtains its
// network session through the lobby. The game starts it (when neither a lobby nor the stub
// started the game) with the game's path and the game's own arguments; the stub registers
// the game under the session library's applications, hands the lobby the connection
// settings (a TCP/IP session named after the arguments, which the game reads back as its
// command line), has the lobby run the game, waits until it ends and removes the
// registration. When anything on that road fails it starts the game directly with "/* " in
// front of the arguments, which tells the game not to try the lobby again.
//
//   springboard PATH-OF-QORSE [ARGUMENTS]

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/direct_play.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/record_io.h"
#include "platform/registry.h"
#include "platform/window.h"

namespace {

using namespace qorse::platform;

constexpr uint32_t MB_ICONERROR = 0x10;
constexpr const char* kApplicationGuidText = "{3E61D9B2-47AC-4C15-8F0E-B52A6C930D71}";
constexpr const char* kInstanceGuidText = "{7C2F0E94-5A1B-4D63-B8E7-2E94C1A05F36}";
constexpr const char* kApplicationKey = "Software\\Microsoft\\DirectPlay\\Applications\\Crown of Ashes";
constexpr const char* kProgramName = "qorse";

// The diagnostic sink: it does nothing.
void StubTrace(const std::string&) {}

std::string g_app_path;
std::string g_arguments;

// The path splits at its last separator into the folder (with the separator) and the file.
void SplitPath(const std::string& path, std::string* folder, std::string* file) {
    const size_t slash = path.rfind('/');
    *folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    *file = slash == std::string::npos ? path : path.substr(slash + 1);
}

int DeleteFromRegistry() {
    for (const char* key : {"Software", "Software\\Microsoft", "Software\\Microsoft\\DirectPlay",
                            "Software\\Microsoft\\DirectPlay\\Applications"})
        if (!RegistryKeyExists(key)) return 0;
    return RegistryDeleteKey(kApplicationKey) ? 1 : 0;
}

int InsertIntoRegistry() {
    std::string folder, file;
    SplitPath(g_app_path, &folder, &file);
    for (const char* key : {"Software", "Software\\Microsoft", "Software\\Microsoft\\DirectPlay"})
        if (!RegistryKeyExists(key)) return 0;
    RegistryCreateKey("Software\\Microsoft\\DirectPlay\\Applications");
    if (!RegistryKeyExists("Software\\Microsoft\\DirectPlay\\Applications")) return 0;
    // A stale entry of an aborted run goes first.
    if (RegistryKeyExists(kApplicationKey) && !RegistryDeleteKey(kApplicationKey)) return 0;
    if (!RegistryCreateKey(kApplicationKey)) return 0;
    int ok = 1;
    ok &= RegistrySetString(kApplicationKey, "CommandLine", "") ? 1 : 0;
    ok &= RegistrySetString(kApplicationKey, "CurrentDirectory", "") ? 1 : 0;
    ok &= RegistrySetString(kApplicationKey, "File", file) ? 1 : 0;
    ok &= RegistrySetString(kApplicationKey, "Guid", kApplicationGuidText) ? 1 : 0;
    ok &= RegistrySetString(kApplicationKey, "Path", folder) ? 1 : 0;
    return ok;
}

const char* RunApplicationErrorName(uint32_t r) {
    switch (r) {
        case DPERR_GENERIC: return "DPERR_GENERIC";
        case DPERR_OUTOFMEMORY: return "DPERR_OUTOFMEMORY";
        case DPERR_INVALIDPARAMS: return "DPERR_INVALIDPARAMS";
        case DPERR_INVALIDOBJECT: return "DPERR_INVALIDOBJECT";
        case DPERR_CANTCREATEPROCESS: return "DPERR_CANTCREATEPROCESS";
        case 0x88770406: return "DPERR_INVALIDINTERFACE";
        case DPERR_UNKNOWNAPPLICATION: return "DPERR_UNKNOWNAPPLICATION";
        default: return "Unknown error";
    }
}

int StartLobbiedGame() {
    std::unique_ptr<DirectPlayLobby> lobby;
    if (const uint32_t r = DirectPlayLobbyCreate(&lobby); r != DP_OK) {
        StubTrace("DirectPlayLobbyCreate failed, hr=" + std::to_string(r) + "\r\n");
        return 0;
    }
    DpLobbyConnection settings;
    settings.size = 40;
    settings.flags = DPLCONNECTION_CREATESESSION;
    settings.service_provider = DPSPGUID_TCPIP;
    settings.player_name = DpName{16, "Player", "Player"};
    DpSessionDesc desc;
    desc.size = 80;
    desc.flags = DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE;
    desc.max_players = 8;
    desc.application = *Guid::Parse(kApplicationGuidText);
    desc.instance = *Guid::Parse(kInstanceGuidText);
    desc.session_name = g_arguments;
    settings.session = desc;
    if (const uint32_t r = lobby->SetConnectionSettings(0, 0, settings); r != DP_OK) {
        StubTrace("SetConnectionSettings failed, hr=" + std::to_string(r) + "\r\n");
        return 0;
    }
    if (!InsertIntoRegistry()) {
        StubTrace("InsertIntoRegistry failed\r\n");
        DeleteFromRegistry();
        return 0;
    }
    uint32_t app_id = 0;
    if (const uint32_t r = lobby->RunApplication(0, &app_id, settings); r != DP_OK) {
        StubTrace(std::string("RunApplication failed, ") + RunApplicationErrorName(r) + ": " + std::to_string(r) + "\r\n");
        lobby.reset();
        DeleteFromRegistry();
        return 0;
    }
    // Once a second, one lobby message, until the one that says the game has ended. A lobby
    // that fails otherwise ends the wait too, so that the registration does not outlive it.
    std::vector<uint8_t> buffer(40);
    for (;;) {
        Sleep(1000);
        uint32_t flags = 0, size = static_cast<uint32_t>(buffer.size());
        const uint32_t r = lobby->ReceiveLobbyMessage(0, app_id, &flags, buffer.data(), &size);
        if (r == DPERR_BUFFERTOOSMALL && size <= 1u << 16) {
            buffer.resize(size);
            continue;
        }
        if (r == DPERR_NOMESSAGES) continue;
        if (r != DP_OK) break;
        qorse::RecordReader in(std::span<const uint8_t>(buffer.data(), size));
        uint32_t type = 0;
        if (flags == DPLMSG_SYSTEM && in.ReadU32(&type) && type == DPLSYS_APPTERMINATED) break;
    }
    DeleteFromRegistry();
    return 1;
}

const char* StartErrorName(int error) {
    switch (error) {
        case ENOENT: return "ERROR_FILE_NOT_FOUND";
        case ENOTDIR: return "ERROR_PATH_NOT_FOUND";
        case EACCES: return "ERROR_ACCESS_DENIED";
        case ENOMEM: return "ERROR_NOT_ENOUGH_MEMORY";
        case ETXTBSY: return "ERROR_SHARING_VIOLATION";
        case ENOEXEC: return "ERROR_NO_ASSOCIATION";
        case ELIBBAD: return "ERROR_DLL_NOT_FOUND";
        case ECANCELED: return "ERROR_CANCELLED";
        default: return nullptr;
    }
}

// The start of the program's name in the lower-cased line: "qorse" as the last part of a
// path, followed by a blank, a tab or the end of the line; npos when it is not there.
size_t FindProgram(const std::string& lower) {
    const size_t n = std::strlen(kProgramName);
    for (size_t at = lower.find(kProgramName); at != std::string::npos; at = lower.find(kProgramName, at + 1)) {
        const bool starts = at == 0 || lower[at - 1] == '/';
        const bool ends = at + n == lower.size() || lower[at + n] == ' ' || lower[at + n] == '\t';
        if (starts && ends) return at;
    }
    return std::string::npos;
}

int StubWinMain(const std::string& command_line) {
    std::string lower = command_line;
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    const size_t found = FindProgram(lower);
    if (found == std::string::npos) {
        IsHeadless();  // a display, when there is one, shows the box
        ShowMessageBox("springboard launched improperly.  You may not run this file yourself.", "springboard Error",
                       MB_ICONERROR);
        return 0;
    }
    // The path keeps the case it was given in: the lower-cased copy is only searched.
    const size_t end = lower.find_first_of(" \t", found);
    g_app_path = command_line.substr(0, end);
    g_arguments = end == std::string::npos ? std::string() : command_line.substr(end + 1);
    if (StartLobbiedGame()) return 0;

    StubTrace("StartLobbiedGame failed - respawning\r\n");
    StubTrace("AppPath=[" + g_app_path + "]\r\n");
    int pid = 0;
    const int error = StartProgram(g_app_path, {"/* " + g_arguments}, "", {}, &pid);
    if (error == 0) {
        StubTrace("ShellExecuteEx succeeded\r\n");
        return 0;
    }
    const char* name = StartErrorName(error);
    IsHeadless();
    ShowMessageBox("Error respawning Crown of Ashes.", name ? name : SystemErrorText(error), MB_ICONERROR);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The stub once received its arguments as one line of text.
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    const int result = StubWinMain(command_line);
    ShutdownWindowSystem();
    return result;
}
