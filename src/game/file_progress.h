#pragma once
// The progress of a long file operation (saving or loading a game or a map, reading unit
// graphics, a scenario transfer): a FileProgress lives on the stack of the operation and,
// while it lives, is the Game's current reporter. The writers and readers deep inside the
// operation call `Game::UpdateFileProgress` with their position; the reporter turns it into a
// percentage for the file-activity procedure, which the scripts use to draw a progress bar.
//
// The procedure runs in the middle of the operation. Readers therefore read into records of
// their own and change the world only once they are done, and writers report after they have
// written what they walk, so that a procedure which touches the map sees it whole. A report
// made while the procedure runs (a procedure that saves a map of its own) is dropped.

#include <cstddef>
#include <cstdint>
#include <span>

#include "script/interpreter.h"
#include "script/object.h"

namespace qorse {

class Game;

// The current file activity codes.
enum FileActivityCode : int32_t {
    kLoadingMap = 0,
    kLoadingGame = 1,
    kLoadingGameAfterCombat = 2,
    kLoadingSpecialMap = 3,
    kLoadingScenarioMap = 4,
    kSavingMap = 5,
    kSavingGame = 6,
    kSavingGameBeforeCombat = 7,
    kSavingSpecialMap = 8,
    kSavingScenarioMap = 9,
    kLoadingUnitGraphics = 10,
    kXferScenario = 11,
};

class FileProgress {
public:
    enum State : int32_t { kIdle = 0, kRunning = 1, kFinished = 2 };

    // Takes a copy of the file-activity procedure and becomes the current reporter.
    explicit FileProgress(Game& game);
    // Finishes a running report; the Game has no current reporter afterwards.
    ~FileProgress();
    FileProgress(const FileProgress&) = delete;
    FileProgress& operator=(const FileProgress&) = delete;

    // total (at least 1) is the size of the whole operation in the unit of the positions.
    void Start(int64_t total);
    // While running: 1..96 in steps of 4, or 99 near the end, each only once and rising.
    void Update(int64_t position);
    void Finish();

    State state() const { return state_; }
    int32_t last_percent() const { return last_percent_; }

private:
    void Report(int32_t percent);

    Game& game_;
    ScriptObject procedure_;
    int64_t total_ = 100;
    int32_t last_percent_ = 0;
    State state_ = kIdle;
    bool reporting_ = false;
};

std::span<const OperatorEntry> FileProgressOperators();

}  // namespace qorse
