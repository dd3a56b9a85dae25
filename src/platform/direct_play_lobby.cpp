// The lobby of the session stand-in: connection settings, addresses, and the applications it
// starts and watches.

#include <cstdlib>
#include <filesystem>

#include "platform/debug_output.h"
#include "platform/direct_play.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/record_io.h"
#include "platform/registry.h"
#include "platform/replace_file.h"
#include "platform/temp_path.h"

namespace qorse::platform {

namespace {

// Carries connection settings from a program that starts another to the program it starts.
// RunApplication finds the application in the registry, writes the encoded settings to a temporary
// file and passes the file's name in the new program's environment. There, GetConnectionSettings
// decodes that file into own_, from which Connect opens the session. Connect does not read the
// file itself, so GetConnectionSettings or SetConnectionSettings has to succeed first. The list
// started_ ties RunApplication to ReceiveLobbyMessage, which reports an application's end once and
// then drops its entry.
void Log(const std::string& text) { DebugOutput("dplay lobby: " + text + "\r\n"); }

// An address is a list of chunks: the data type, the size of the data, the data.
std::vector<uint8_t> EncodeAddress(const Guid& data_type, std::string_view text) {
    RecordWriter w;
    w.WriteBytes(std::span<const uint8_t>(data_type.bytes));
    w.WriteU32(static_cast<uint32_t>(text.size() + 1));
    w.WriteBytes(text);
    w.WriteU8(0);
    return w.bytes();
}

// The text of the address's internet chunk; nothing when it has none or is damaged.
std::optional<std::string> InternetAddress(std::span<const uint8_t> address) {
    RecordReader r(address);
    while (r.remaining() > 0) {
        Guid type;
        uint32_t n = 0;
        std::span<const uint8_t> data;
        // The limit of 256 matches CreateAddress, which accepts 255 characters plus the zero.
        // Reading the data also moves past it, so a chunk of another type is skipped; one damaged
        // chunk ends the whole search.
        if (!r.ReadBytes(type.bytes.data(), 16) || !r.ReadU32(&n) || n > 256 || !r.ReadSpan(n, &data)) return std::nullopt;
        if (type == DPAID_INet && n > 0 && data.back() == 0)
            return std::string(reinterpret_cast<const char*>(data.data()), n - 1);
    }
    return std::nullopt;
}

}  // namespace

uint32_t DirectPlayLobbyCreate(std::unique_ptr<DirectPlayLobby>* out) {
    *out = std::make_unique<DirectPlayLobby>();
    return DP_OK;
}

DirectPlayLobby::DirectPlayLobby() = default;

DirectPlayLobby::~DirectPlayLobby() = default;

uint32_t DirectPlayLobby::GetConnectionSettings(uint32_t app_id, DpLobbyConnection* out, uint32_t* size) {
    if (app_id != 0) return DPERR_INVALIDOBJECT;
    // The file is tried once per lobby object. The flag is set before reading, so a missing or
    // damaged file keeps answering DPERR_NOTLOBBIED until SetConnectionSettings supplies settings.
    if (!own_read_) {
        own_read_ = true;
        const char* file = std::getenv(kLobbySettingsVariable);
        std::string data;
        DpLobbyConnection c;
        if (file && *file && ReadWholeFile(file, &data)) {
            if (DecodeConnection(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), &c))
                own_ = std::move(c);
            else
                Log(std::string("the settings in ") + file + " are damaged");
        }
    }
    if (!own_) return DPERR_NOTLOBBIED;
    // The size is that of the encoded form, although the caller receives a DpLobbyConnection. It
    // varies with the settings, so it is worked out on each call.
    const uint32_t needed = static_cast<uint32_t>(EncodeConnection(*own_).size());
    if (!out || *size < needed) {
        *size = needed;
        return DPERR_BUFFERTOOSMALL;
    }
    *out = *own_;
    *size = needed;
    return DP_OK;
}

uint32_t DirectPlayLobby::SetConnectionSettings(uint32_t, uint32_t app_id, const DpLobbyConnection& settings) {
    if (app_id != 0) return DPERR_INVALIDOBJECT;
    own_ = settings;
    // Without this, a later GetConnectionSettings could replace these settings with those from the
    // file.
    own_read_ = true;
    return DP_OK;
}

uint32_t DirectPlayLobby::Connect(uint32_t, std::unique_ptr<DirectPlaySession>* out) {
    if (!own_) return DPERR_NOTLOBBIED;
    if (!own_->session) return DPERR_INVALIDPARAMS;
    if (own_->service_provider != DPSPGUID_TCPIP) return DPERR_UNAVAILABLE;
    std::string host;
    // CREATESESSION is tested first, so it wins when both flags are set. A hosted session gets an
    // empty host address.
    if (!(own_->flags & DPLCONNECTION_CREATESESSION)) {
        if (!(own_->flags & DPLCONNECTION_JOINSESSION)) return DPERR_INVALIDPARAMS;
        const std::optional<std::string> at = InternetAddress(own_->address);
        // Our sessions live on this machine's loopback network only.
        if (!at || at->rfind("127.", 0) != 0 || at->size() > 15) {
            Log("no internet address to join");
            return DPERR_INVALIDPARAMS;
        }
        host = *at;
    }
    auto session = std::make_unique<DirectPlaySession>();
    // Open returns nothing, so DP_OK below means that the settings were acceptable, not that a
    // host was reached.
    session->Open(*own_, host);
    *out = std::move(session);
    return DP_OK;
}

uint32_t DirectPlayLobby::CreateAddress(const Guid&, const Guid& data_type, std::string_view text, uint8_t* buffer,
                                        uint32_t* size) {
    if (data_type != DPAID_INet || text.size() > 255) return DPERR_INVALIDPARAMS;
    const std::vector<uint8_t> address = EncodeAddress(data_type, text);
    if (!buffer || *size < address.size()) {
        *size = static_cast<uint32_t>(address.size());
        return DPERR_BUFFERTOOSMALL;
    }
    std::copy(address.begin(), address.end(), buffer);
    *size = static_cast<uint32_t>(address.size());
    return DP_OK;
}

uint32_t DirectPlayLobby::RunApplication(uint32_t, uint32_t* app_id, const DpLobbyConnection& settings) {
    if (!settings.session) return DPERR_INVALIDPARAMS;
    std::string key;
    // The loop runs on after a match, so the last of several entries with the same GUID is used.
    // Entries whose Guid is missing or does not parse are passed over.
    for (const std::string& name : RegistrySubkeys(kDirectPlayApplicationsKey)) {
        const std::string k = std::string(kDirectPlayApplicationsKey) + "\\" + name;
        const std::optional<std::string> guid = RegistryGetString(k, "Guid");
        const std::optional<Guid> parsed = guid ? Guid::Parse(*guid) : std::nullopt;
        if (parsed && *parsed == settings.session->application) key = k;
    }
    if (key.empty()) return DPERR_UNKNOWNAPPLICATION;
    // Path and File are later joined as they stand, so Path must bring its own closing separator.
    // Only File is required.
    const std::string path = RegistryGetString(key, "Path").value_or("");
    const std::string file = RegistryGetString(key, "File").value_or("");
    const std::string command_line = RegistryGetString(key, "CommandLine").value_or("");
    const std::string directory = RegistryGetString(key, "CurrentDirectory").value_or("");
    if (file.empty()) return DPERR_UNKNOWNAPPLICATION;

    // Ids start at 1 because 0 stands for this program. A start that fails below still uses up its
    // id.
    const uint32_t id = next_app_id_++;
    const std::string settings_file =
        TempPath() + "qorse-lobby-" + std::to_string(ThisProcessId()) + "-" + std::to_string(id) + ".dat";
    const std::vector<uint8_t> bytes = EncodeConnection(settings);
    // The file must be complete before the program starts, since the program may read it at once.
    if (!ReplaceFile(settings_file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return DPERR_CANTCREATEPROCESS;
    std::vector<std::string> args;
    // Splits at spaces only, and quotes have no meaning. In "-a  -b" the second space gives end ==
    // at, so no empty argument is added; the last piece ends at the string's size.
    for (size_t at = 0; at < command_line.size();) {
        const size_t end = std::min(command_line.find(' ', at), command_line.size());
        if (end > at) args.push_back(command_line.substr(at, end - at));
        at = end + 1;
    }
    int pid = 0;
    const int error = StartProgram(path + file, args, directory,
                                   {std::string(kLobbySettingsVariable) + "=" + settings_file}, &pid);
    if (error != 0) {
        Log("cannot start " + path + file + ": " + SystemErrorText(error));
        // No entry in started_ will refer to this file, so it is removed here. The error code
        // overload keeps a failed removal from throwing.
        std::error_code ec;
        std::filesystem::remove(settings_file, ec);
        return DPERR_CANTCREATEPROCESS;
    }
    started_.push_back({id, pid, settings_file, false});
    *app_id = id;
    return DP_OK;
}

uint32_t DirectPlayLobby::ReceiveLobbyMessage(uint32_t, uint32_t app_id, uint32_t* message_flags, uint8_t* buffer,
                                              uint32_t* size) {
    for (auto it = started_.begin(); it != started_.end(); ++it) {
        if (it->app_id != app_id) continue;
        if (!it->ended && !ProgramEnded(it->pid)) return DPERR_NOMESSAGES;
        // Remembered so that a size query followed by the real read does not ask about the process
        // again. The entry stays until the message has been copied out.
        it->ended = true;
        if (!buffer || *size < 4) {
            *size = 4;
            return DPERR_BUFFERTOOSMALL;
        }
        RecordWriter w;
        w.WriteU32(DPLSYS_APPTERMINATED);
        std::copy(w.bytes().begin(), w.bytes().end(), buffer);
        *size = 4;
        *message_flags = DPLMSG_SYSTEM;
        std::error_code ec;
        std::filesystem::remove(it->settings_file, ec);
        // Erasing invalidates the iterator, so the function returns at once. A further call with
        // this id answers DPERR_INVALIDOBJECT.
        started_.erase(it);
        return DP_OK;
    }
    return DPERR_INVALIDOBJECT;
}

}  // namespace qorse::platform
