// The reporter of a long file operation and its operators.

#include "game/file_progress.h"

#include <algorithm>

#include "app/app.h"
#include "game/game.h"

namespace qorse {

FileProgress::FileProgress(Game& game) : game_(game), procedure_(game.FileActivityProc) {
    // The multiplayer session keeps no reporter of its own across transfers here, so there
    // is none to finish first.
    game_.CurrentReporter = this;
}

FileProgress::~FileProgress() {
    if (state_ == kRunning) Finish();
    if (game_.CurrentReporter == this) game_.CurrentReporter = nullptr;
}

void FileProgress::Start(int64_t total) {
    total_ = std::max<int64_t>(total, 1);
    state_ = kRunning;
    last_percent_ = 0;
    Report(0);
}

void FileProgress::Update(int64_t position) {
    if (state_ != kRunning) return;
    // In 64 bits: a position of a large file times 25 does not fit in 32.
    int64_t p = position * 25 / total_ * 4;
    if (p <= 0) p = 1;
    if (p > 96) p = 99;
    if (p <= last_percent_) return;
    last_percent_ = static_cast<int32_t>(p);
    Report(last_percent_);
    App* app = game_.app();
    // The other computers wait for this one while it works; a pulse keeps them from giving up.
    if (app && app->NetworkGame && app->services.net) app->services.net->SendPulse();
}

void FileProgress::Finish() {
    state_ = kFinished;
    Report(100);
}

void FileProgress::Report(int32_t percent) {
    if (procedure_.type() == kNull || reporting_) return;
    App* app = game_.app();
    Interpreter* in = app ? app->interpreter.get() : nullptr;
    if (!in) return;
    reporting_ = true;
    in->PushInt(percent);
    in->Execute(procedure_);
    reporting_ = false;
}

void Game::UpdateFileProgress(size_t position) {
    if (CurrentReporter) CurrentReporter->Update(static_cast<int64_t>(position));
}

namespace {

void op_setfileactivityprogresscallbackproc(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (Game* g = GameOf(in)) g->FileActivityProc = proc;
}

void op_getfileactivityprogresscallbackproc(Interpreter& in) {
    Game* g = GameOf(in);
    in.Push(g ? g->FileActivityProc : kNullObject);
}

void op_setenterexitprogressfilenamecallbackproc(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (Game* g = GameOf(in)) g->EnterExitFileNameProc = proc;
}

void op_getcurrentfileactivity(Interpreter& in) {
    Game* g = GameOf(in);
    in.PushInt(g ? g->FileActivity : -1);
}

constexpr OperatorEntry kFileProgressOperators[] = {
    {"setfileactivityprogresscallbackproc", op_setfileactivityprogresscallbackproc},
    {"getfileactivityprogresscallbackproc", op_getfileactivityprogresscallbackproc},
    {"setenterexitprogressfilenamecallbackproc", op_setenterexitprogressfilenamecallbackproc},
    {"getcurrentfileactivity", op_getcurrentfileactivity},
};

}  // namespace

std::span<const OperatorEntry> FileProgressOperators() { return kFileProgressOperators; }

}  // namespace qorse
