// Start-up: the interpreter, the queue, the temporary files, the registry values and the
// command line, the archives, the display and sound, then the start script.

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/app.h"
#include "platform/archive.h"
#include "platform/debug_output.h"
#include "platform/quit.h"
#include "platform/quit_signals.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "script/constant_table.h"
#include "script/script_window.h"

namespace qorse {

namespace {

constexpr const char* kSpecialKey = "SOFTWARE\\Corvan OnLine\\Setup\\QOR";
constexpr const char* kCdPathKey = "SOFTWARE\\Corvan OnLine\\Setup\\QORSE";
constexpr size_t kMaxStartScriptName = 259;

// An option's value runs from behind the option to the first blank, control character or
// byte of 128 or more.
std::string OptionValue(const std::string& line, size_t after) {
    // Starts right behind the option, so an option followed at once by a blank gives an empty
    // value, not a missing one. Quotes have no special meaning: `/cd=D:\My Files` gives `D:\My`.
    size_t end = after;
    while (end < line.size()) {
        unsigned char c = static_cast<unsigned char>(line[end]);
        if (c <= ' ' || c >= 127) break;
        ++end;
    }
    return line.substr(after, end - after);
}

int32_t DecimalValue(const std::string& text) {
    int32_t v = 0;
    ScanInteger(text.data(), text.size(), &v);
    return v;
}

}  // namespace

void App::ParseCommandLine(const std::string& line) {
    // Looks for the option's text anywhere in the line and takes the first occurrence, so a
    // repeated option keeps its first value. An absent option gives nullopt, which leaves the
    // setting as it was before the call.
    auto find = [&](const char* option) -> std::optional<std::string> {
        size_t at = line.find(option);
        if (at == std::string::npos) return std::nullopt;
        return OptionValue(line, at + std::strlen(option));
    };
    if (auto v = find("/s=")) StartScriptName = v->substr(0, kMaxStartScriptName);
    if (auto v = find("/x=")) ExclusiveMode = DecimalValue(*v);
    if (auto v = find("/testseed=")) TestSeed = DecimalValue(*v);
    if (find("/debug")) DebugMode = 1;
    if (find("/%")) PercentComments = 0;
    // Tested after `/debug`, so a line that holds both ends with debug mode off, whatever their
    // order in the line.
    if (find("/nodebug")) DebugMode = 0;
    if (find("/nopkx")) UseArchives = 0;
    if (find("/notrimlogs=")) TrimLogs = 0;
    if (auto v = find("/cd=")) CdPath = *v;
}

// A missing key or a failed read counts as 0. Init tests the result against 0 to choose the set
// and order of archives.
int32_t App::ReadSpecialEdition() {
    auto key = platform::Settings::Load().OpenKey(kSpecialKey);
    uint32_t value = 0;
    if (!key || key->ReadUint32("Special", &value) != platform::SettingRead::kOk) return 0;
    return static_cast<int32_t>(value);
}

// Without the key the current path stays; with the key but no readable value the path is dropped.
void App::ReadCdPath() {
    auto key = platform::Settings::Load().OpenKey(kCdPathKey);
    if (!key) return;
    std::string value;
    if (key->ReadString("CDPath", 260, &value) == platform::SettingRead::kOk)
        CdPath = value;
    else
        CdPath.reset();
}

// The number indexes both the name table and Archives and is not checked here. The plain name is
// tried first, then the name on the CD path if there is one. The slot is overwritten even when
// both attempts fail, so it then holds null.
int App::OpenArchive(int number) {
    const char* name = kArchiveNames[number];
    Archives[static_cast<size_t>(number)] = platform::Archive::Open(platform::ResolvePath(name));
    if (Archives[static_cast<size_t>(number)]) return 1;
    if (auto other = CdPathName(name)) {
        Archives[static_cast<size_t>(number)] = platform::Archive::Open(platform::ResolvePath(*other));
        return Archives[static_cast<size_t>(number)] ? 1 : 0;
    }
    return 0;  // reported as the failure it is; callers fall back to other archives
}

void App::CloseArchives() {
    for (auto& a : Archives) a.reset();
}

// The steps build on each other: the interpreter exists before its hooks are set, settings are
// final before archives and display open, and the script runs last because it may use all of it.
// Only a display that fails gives 0.
int App::Init(platform::WindowHandle window, const std::string& command_line) {
    AdoptInterpreter(std::make_unique<Interpreter>(game_operators, ConstantTable()));
    interpreter->post_quit = [] { platform::PostQuitMessage(0); };
    // A signal that asks the program to end stops a script that loops on its own, the start
    // script's included; the frame loop then takes the request.
    platform::SetQuitInterrupt(&interpreter->interrupt);
    // Scripts come in through LoadFile, from a loose file or the scripts archive. The text is
    // taken by its size, so a zero byte does not cut it short.
    interpreter->load_file = [this](const char* name, std::string* out) {
        LoadedFile f = LoadFile(name, kLoadLooseAllowed, nullptr, 0, kArchiveScripts);
        if (f.Status != kLoaded) return false;
        out->assign(f.Buffer, static_cast<size_t>(f.Size));
        return true;
    };

    if (!MessageQueue.Init(kMessageQueueRecords, kGameMessageSize))
        platform::DebugOutput("App::Init - no memory for the message queue\r\n");

    CurrentSelection = 0;
    // Each seat starts on the scrolling map as the player of its own number; seat 0, the current
    // one, is then put on the intro screen.
    for (int i = 0; i < kSelections; ++i) {
        Selections[static_cast<size_t>(i)].view_mode = 2;
        Selections[static_cast<size_t>(i)].SetPlayer(i);
    }
    Selections[0].view_mode = 0;

    InitTempFiles();
    MainWindow = window;
    if (UseArchives) SpecialEdition = ReadSpecialEdition();
    // The default script and the stored CD path are set before the command line is parsed, so
    // `/s=` and `/cd=` override them.
    StartScriptName = "START.GS";
    CdPath.reset();
    ReadCdPath();
    // Without the key the interpreter keeps the memory limit it was made with.
    if (auto key = platform::Settings::Load().OpenKey(kCdPathKey))
        interpreter->memory_limit = ScriptMemoryLimit(*key);
    ParseCommandLine(command_line);

    std::error_code ec;
    // The error code form does not throw, and a folder that already exists is no error, so
    // start-up goes on either way.
    std::filesystem::create_directory("custldr", ec);

    // The results of OpenArchive are not looked at: a missing archive leaves its slot null and
    // does not stop the start.
    if (UseArchives) {
        if (SpecialEdition == 0) {
            for (int n : {kArchiveSounds, kArchiveKels, kArchivePictures, kArchiveScripts}) OpenArchive(n);
        } else {
            for (int n : {kArchiveSpecial, kArchiveKels, kArchivePictures, kArchiveScripts, kArchiveSounds})
                OpenArchive(n);
        }
    }

    if (!services.display || !services.display->Init(window, ExclusiveMode != 0)) return 0;
    if (services.sound && !services.sound->Init(window))
        platform::DebugOutput("App::Init - no sound\r\n");
    // Comes after the display check, so a start that ends there has not started this thread.
    game.StartFindMoveThread();

    // Takes its output file from the temporary files, so InitTempFiles must have run.
    script_window = std::make_unique<ScriptWindow>(interpreter.get(), GetTempFileName(1));
    script_window->set_console_window = [this](ScriptWindow* w) { ScriptConsoleWindow = w; };
    script_window->present_screen = [this] { Present(); };
    script_window->redraw_screen = [this] { Redraw(true); };
    script_window->show_system_cursor = [this] {
        if (services.ui) services.ui->ShowWindowsCursor();
        return 0;
    };
    if (console_front_end) script_window->SetFrontEnd(console_front_end);
    script_window->RedirectOutput();
    interpreter->SetDebugMode(DebugMode != 0);
    interpreter->percent_comments = PercentComments;

    // The checksum starts from 0 and is on only while the start script runs; scripts run later do
    // not add to it through this switch.
    interpreter->script_checksum = 0;
    interpreter->script_checksum_on = 1;
    const Interpreter::FileRun start = interpreter->RunFile(StartScriptName.c_str());
    interpreter->script_checksum_on = 0;
    // The script errors go to the output file in the temporary folder, where a person who
    // started the game does not look; a start that ran nothing is said where they do.
    if (start == Interpreter::FileRun::kNotFound) {
        platform::DebugOutput("App::Init - the start script " + StartScriptName + " was not found\r\n");
    } else if (start == Interpreter::FileRun::kNotScanned) {
        // Trailing line breaks are cut so that the reason fits inside the brackets of one output
        // line.
        std::string why = interpreter->error_description.data();
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
        platform::DebugOutput("App::Init - the start script " + StartScriptName + " cannot be scanned (" +
                              why + ")\r\n");
    }
    // A start script that was not found or not scanned is only reported; the start still counts as
    // done.
    return 1;
}

}  // namespace qorse
