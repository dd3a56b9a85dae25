#pragma once
// The map editor's mouse recorder. The editor is written in scripts: while the edit mode is
// on, mouse input over the map selects and commands nothing; it is recorded, classified into
// clicks, drags and moves, and handed to the script's edit procedure (PROC_EDIT), which reads
// the details with `geteditdata`. Without an edit procedure, dragging with a button paints
// terrain or elevation with the local selection's brush through replicated messages.

#include <array>
#include <cstdint>
#include <span>

namespace qorse {

class App;
struct OperatorEntry;

inline constexpr int32_t EDITMODE_NOTHING = 0;
inline constexpr int32_t EDITMODE_LEFT_CLICK = 1;
inline constexpr int32_t EDITMODE_RIGHT_CLICK = 2;
inline constexpr int32_t EDITMODE_LEFT_DRAGGING = 3;
inline constexpr int32_t EDITMODE_RIGHT_DRAGGING = 4;
inline constexpr int32_t EDITMODE_LEFT_DRAG_COMPLETE = 5;
inline constexpr int32_t EDITMODE_RIGHT_DRAG_COMPLETE = 6;
inline constexpr int32_t EDITMODE_MOVE_WHILE_UP = 7;

class EditInput {
public:
    struct Record {
        uint32_t time = 0;  // 0: nothing recorded
        int32_t x = -1, y = -1;
        int32_t location = -1;
        int32_t sprite = -1;
    };
    // The event kinds, which index the records.
    static constexpr int kLeftPress = 0, kRightPress = 1, kLeftRelease = 2, kRightRelease = 3, kMove = 4,
                         kNone = 5;

    void Start();
    void Stop() { on = 0; }
    // 1 when the message was recorded (it then reaches nothing else).
    int OnMouse(App& app, uint32_t message, int32_t x, int32_t y);
    int32_t Classify();
    int32_t GetData(int32_t selector, int32_t map_width);
    // Records one event without running anything (the recorder's own step, and tests).
    void Note(int kind, uint32_t time, int32_t x, int32_t y, int32_t location, int32_t sprite);

    int32_t on = 0;
    std::array<Record, 6> records{};
    int32_t previous_kind = -1;
    int32_t last_kind = -1;
    int32_t press_index = kNone;
    int32_t release_index = kNone;
    // The painting without an edit procedure: the last painted cell (-1 none).
    int32_t last_painted = -1;

private:
    void Paint(App& app, uint32_t message, int32_t x, int32_t y);
};

std::span<const OperatorEntry> EditInputOperators();

}  // namespace qorse
