#pragma once
// The two scenario property bits that every scenario map and save game keeps
// (GameState::ScenarioProperties).

#include <cstdint>

namespace qorse {

// The property bits of GameState::ScenarioProperties. Property 1 turns the view of a combat map
// towards the side the attack came from; property 0 is the scripts' own.
inline constexpr int32_t kScenarioPropertyCount = 2;
inline constexpr int32_t kScenarioPropertyVariedRotation = 1;
inline constexpr int32_t kDefaultScenarioProperties = 1;  // property 0 set, property 1 clear
// The scenario maps of versions before this one hold no property bits.
inline constexpr int32_t kScenarioPropertiesVersion = 100;

void ResetScenarioProperties(int32_t* bits);
// 0 for an index outside 0..1; else the bit is set (flag nonzero) or cleared, 1.
int SetScenarioProperty(int32_t* bits, int32_t index, int32_t flag);
// 0 for a bad index; else *out := 1 or 0, 1.
int GetScenarioProperty(int32_t bits, int32_t index, int32_t* out);
// The bit; 0 for a bad index.
int TestScenarioProperty(int32_t bits, int32_t index);

}  // namespace qorse
