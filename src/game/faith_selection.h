#pragma once
// The candidates of the faith selection screen: each faith's leader, where it stands in the
// screen's small landscape, where the view centres for it and which way it faces. The scripts
// describe them (`addfaithselection`); the screen (world/faith_selection_screen.h) places one
// leader army for each and the scripts' dialogs ask about them by faith.

#include <cstdint>
#include <span>
#include <vector>

namespace qorse {

struct OperatorEntry;

inline constexpr int32_t kFaithSelectionCapacity = 8;

struct FaithSelection {
    int32_t army = -1;  // the sprite id of the leader army the screen placed
    int32_t unit_type = -1;
    int32_t start_x = 0, start_y = 0;
    int32_t current_x = 0, current_y = 0;
    int32_t centre_x = 0, centre_y = 0;
    int32_t reserved_words[2] = {0, 0};
    int32_t faith = -1;  // the unit type's faith: the key of every lookup
    int32_t reserved = -1;
    int32_t facing = -1;  // 0..7, -1 keeps the army's default
    int32_t panel_word = 0;
};

class FaithSelectionList {
public:
    FaithSelectionList() { Clear(); }

    // A fresh set of candidates: room for eight, none yet.
    void Clear();
    // The new count, or -1 when the list is full (the record is dropped).
    int32_t Add(const FaithSelection& record);
    // The index of the first entry of the faith, -1 when none.
    int32_t FindFaith(int32_t faith) const;
    FaithSelection* Find(int32_t faith) {
        const int32_t i = FindFaith(faith);
        return i >= 0 ? &entries_[static_cast<size_t>(i)] : nullptr;
    }
    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }
    std::span<FaithSelection> entries() { return {entries_.data(), static_cast<size_t>(count_)}; }

private:
    int32_t capacity_ = kFaithSelectionCapacity;
    int32_t count_ = 0;
    std::vector<FaithSelection> entries_;
};

// clearfaithselection, addfaithselection, getfaitharmy, getfaithstartlocation,
// getfaithcenterlocation, showmaplocation.
std::span<const OperatorEntry> FaithSelectionOperators();

}  // namespace qorse
