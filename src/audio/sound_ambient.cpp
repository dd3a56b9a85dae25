// The ambience of the scrolling map: each terrain class has a looping background sound and
// one-shots that sound over it with a random volume, pan and pitch drift; the loop follows
// the class that dominates the view. The random draws are the cosmetic 15-bit generator's:
// what each computer hears need not agree.

#include <algorithm>

#include "app/app.h"
#include "audio/sound_manager.h"
#include "graphics/display.h"
#include "platform/rand15.h"
#include "world/map.h"

namespace qorse {

using platform::kAudioLooping;
using platform::kAudioPlaying;

namespace {

constexpr const char* kTerrainClassNames[9] = {"illegal", "water", "desert", "mountain", "happy",
                                               "ice", "plains", "swamp", "lava"};
// Indexed by class like the names above; the lowest number wins a tie, so class 0 loses every tie
// but can still win on count alone.
constexpr int32_t kTieBreakPriority[9] = {100000, 2, 7, 6, 5, 4, 8, 3, 1};

// Also turns away -1, the value AmbientClassPlaying has before a class is first set.
bool ValidClass(int32_t terrain_class) { return terrain_class >= 0 && terrain_class < kTerrainSoundSets; }

bool OnScrollingMap(const App* app) { return app && app->LocalSelection().view_mode == 2; }

// Per class 0..8, the map cells whose projected corner lies in the render area (the view and
// its margins); false when there is no projected view to count.
bool CountViewTerrain(App* app, std::array<int32_t, 9>* counts) {
    // Zeroed before the checks, so the counts are defined even when false is returned.
    counts->fill(0);
    if (!app) return false;
    auto* display = dynamic_cast<Display*>(app->services.display);
    Map* map = app->game.GetMap();
    if (!display || !map) return false;
    const TerrainView& view = display->terrain_view;
    if (!view.HasGrid()) return false;
    const int32_t left = -view.render_offset_x;
    const int32_t top = -view.render_offset_y;
    // With a margin of 32 and an offset of 10 the columns run from -10 to 693, which is 704
    // pixels: 640 plus a margin on each side.
    const int32_t right = 2 * view.margin_x - view.render_offset_x + 639;
    const int32_t bottom = 2 * view.margin_y - view.render_offset_y + 383;
    // The view's grid and the map may differ in size; the smaller extent keeps the indexes inside
    // both.
    const int32_t width = std::min(view.map_width, map->Width());
    const int32_t height = std::min(view.map_height, map->Height());
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column) {
            const GridVertex& g = view.Grid(column, row);
            if (g.x < left || g.x > right || g.y < top || g.y > bottom) continue;
            // The row stride is the map's own width, not the clipped one.
            int32_t type = map->TerrainTypeAt(column + map->Width() * row);
            if (type < 0 || type > 8) type = 0;
            ++(*counts)[static_cast<size_t>(type)];
        }
    return true;
}

}  // namespace

int32_t SoundManager::DominantTerrainClass(const std::array<int32_t, 9>& counts) {
    int32_t best = 0;
    for (int32_t c = 1; c < 9; ++c)
        if (counts[static_cast<size_t>(c)] > counts[static_cast<size_t>(best)]) best = c;
    // The first pass finds the highest count, the second settles equals by priority. If desert (2)
    // and swamp (7) both have 30 cells, the first pass stops at 2 and the second moves to 7, since
    // priority 3 beats 7.
    int32_t winner = best;
    for (int32_t c = 0; c < 9; ++c)
        if (counts[static_cast<size_t>(c)] == counts[static_cast<size_t>(best)] &&
            kTieBreakPriority[c] < kTieBreakPriority[winner])
            winner = c;
    return winner;
}

void SoundManager::PlayTerrainAmbiance() {
    std::array<int32_t, 9> counts{};
    // When the view cannot be counted, whatever is playing goes on unchanged.
    if (!CountViewTerrain(app_, &counts)) return;
    const int32_t winner = DominantTerrainClass(counts);
    if (DebugDisplay) DrawDebugText(kTerrainClassNames[winner]);
    // Only a change of the winner restarts the loop; otherwise each call would begin the sound
    // again.
    if (winner != AmbientClassChosen) {
        SetTerrainClass(winner);
        AmbientClassChosen = winner;
    }
}

void SoundManager::SetTerrainClass(int32_t terrain_class) {
    AmbientClassPlaying = terrain_class;
    StopAmbient();
    PlayAmbientLoop(terrain_class);
}

void SoundManager::StopAmbient() {
    if (!device_) return;
    device_->Release(ambient_loop_);
    device_->Release(ambient_one_shot_);
    // Zero stands for no buffer, which SetAmbientVolume and GameTickSounds test before they touch
    // the loop.
    ambient_loop_ = 0;
    ambient_one_shot_ = 0;
}

void SoundManager::PlayAmbientLoop(int32_t terrain_class) {
    if (!device_ || AmbientAttenuation <= kSilentVolume || !ValidClass(terrain_class)) return;
    device_->Release(ambient_loop_);
    ambient_loop_ = 0;
    const int32_t effect = terrain_sounds[static_cast<size_t>(terrain_class)].loop_effect;
    if (effect == -1 || !LoadWave(effect, &ambient_loop_)) {
        // A class without a loop, or one that fails to load, also silences the one-shot, which may
        // not sound without its loop.
        StopAmbient();
        return;
    }
    // The faded level is used rather than the setting, so a loop that starts during scrolling does
    // not jump to full volume.
    device_->SetVolume(ambient_loop_, std::max(AmbientLoopVolume, platform::kMinVolume));
    device_->Play(ambient_loop_, true);
}

void SoundManager::PlayAmbientOneShot(int32_t terrain_class, int32_t effect) {
    // The loop has to be playing because the one-shot takes its volume from it.
    if (!device_ || !OnScrollingMap(app_) || AmbientAttenuation <= kSilentVolume || effect == -1 ||
        !ValidClass(terrain_class) || !(device_->Status(ambient_loop_) & kAudioPlaying))
        return;
    device_->Release(ambient_one_shot_);
    ambient_one_shot_ = 0;
    if (!LoadWave(effect, &ambient_one_shot_)) return;
    const int32_t r1 = platform::Rand15();
    const int32_t r2 = platform::Rand15();
    const int32_t r3 = platform::Rand15();
    int32_t loop_volume = 0;
    device_->GetVolume(ambient_loop_, &loop_volume);
    // The draws are 0..32767, so this adds -200..199 to the loop's volume; the pan below falls in
    // -8000..7999 and the pitch step in -3..3. A loop at -100 with the highest draw gives 99,
    // which is clamped to 0.
    const int32_t volume = loop_volume + r1 * 400 / 32768 - 200;
    device_->SetVolume(ambient_one_shot_, std::clamp(volume, platform::kMinVolume, 0));
    device_->SetPan(ambient_one_shot_, r2 * 16000 / 32768 - 8000);
    AmbientPitchStep = r3 * 7 / 32768 - 3;
    device_->Play(ambient_one_shot_, false);
}

void SoundManager::TickAmbient(int32_t terrain_class) {
    if (!device_ || !ValidClass(terrain_class) ||
        (device_->Status(ambient_one_shot_) & (kAudioPlaying | kAudioLooping)))
        return;
    const TerrainSound& set = terrain_sounds[static_cast<size_t>(terrain_class)];
    // With a count of 4 a draw of 20000 picks entry 2. A count of 0 picks entry 0, which is
    // refused while it holds its initial -1. The count must not exceed kAmbientOneShots.
    const int32_t at = platform::Rand15() * set.count / 32768;
    PlayAmbientOneShot(terrain_class, set.one_shots[static_cast<size_t>(at)]);
}

void SoundManager::SetAmbientVolume(int32_t a) {
    if (!device_) return;
    AmbientAttenuation = a;
    if (ambient_loop_) {
        // The same limit as kSilentVolume: -2500 and below releases the buffers instead of playing
        // them unheard.
        if (a < -2499)
            StopAmbient();
        else
            device_->SetVolume(ambient_loop_, std::max(a, platform::kMinVolume));
    } else if (OnScrollingMap(app_)) {
        PlayTerrainAmbiance();
    }
}

void SoundManager::GameTickSounds(int32_t view_mode, bool map_scrolling) {
    if (!device_) return;
    // The drift adds up: a step of 2 raises the playing one-shot by 2000 Hz on each call until it
    // ends or meets the frequency limit.
    if (view_mode == 2 && (device_->Status(ambient_one_shot_) & (kAudioPlaying | kAudioLooping))) {
        int32_t hz = 0;
        if (device_->GetFrequency(ambient_one_shot_, &hz) == platform::kAudioOk)
            device_->SetFrequency(ambient_one_shot_,
                                  std::clamp(hz + AmbientPitchStep * 1000, platform::kMinFrequency, platform::kMaxFrequency));
    }
    // Scrolling fades the loop by 200 per call and standing still brings it back. With a setting
    // of -500, a level of -600 would rise to -400, so it is held at -500.
    if (map_scrolling)
        AmbientLoopVolume = std::max(AmbientLoopVolume - 200, platform::kMinVolume);
    else if (AmbientLoopVolume < AmbientAttenuation)
        AmbientLoopVolume = std::min(AmbientLoopVolume + 200, AmbientAttenuation);
    if (ambient_loop_) device_->SetVolume(ambient_loop_, std::clamp(AmbientLoopVolume, platform::kMinVolume, 0));
    // True for 328 of the 32768 draws, about one call in a hundred.
    if (platform::Rand15() * 100 / 32768 == 42) TickAmbient(AmbientClassPlaying);
}

}  // namespace qorse
