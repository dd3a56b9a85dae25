// The terrain ambience: the dominant class, the loop's fades with the map's scrolling, and
// the volume's control over the loop.
#include "audio/sound_fixture.h"

namespace qorse::testing {
namespace {

TEST(TerrainAmbience, TheDominantClassWinsAndPrioritiesBreakTies) {
    struct Case {
        std::array<int32_t, 9> counts;
        int32_t winner;
    };
    const Case cases[] = {
        {{0, 5, 9, 0, 0, 0, 0, 0, 0}, 2},
        {{0, 7, 0, 0, 0, 0, 0, 0, 7}, 8},  // water and lava alike: lava (priority 1 beats 2)
        {{0, 0, 0, 4, 0, 0, 4, 4, 0}, 7},  // mountain 6, plains 8, swamp 3
        {{3, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(SoundManager::DominantTerrainClass(c.counts), c.winner);
}

class Ambience : public SoundFixture {};

TEST_F(Ambience, TheLoopFadesWhileTheMapScrollsAndStopsAtSilence) {
    const int32_t loop = AddEffect("wind.wav", 2000);
    sound_.terrain_sounds[1].loop_effect = loop;
    runner_.Execute("40 presetambientvolume");  // -1500
    sound_.SetTerrainClass(1);
    ASSERT_NE(sound_.AmbientLoopBuffer(), 0);
    int32_t v = 0;
    sound_.GameTickSounds(2, true);
    device_->GetVolume(sound_.AmbientLoopBuffer(), &v);
    EXPECT_EQ(v, -1700);
    sound_.GameTickSounds(2, false);
    sound_.GameTickSounds(2, false);
    device_->GetVolume(sound_.AmbientLoopBuffer(), &v);
    EXPECT_EQ(v, -1500);  // back up, but never above the ambient volume
    EXPECT_NE(Render(10)[0], 0);
    runner_.Execute("0 setambientvolume");
    EXPECT_EQ(sound_.AmbientLoopBuffer(), 0);
    EXPECT_EQ(sound_.AmbientClassChosen, -1);
    sound_.PlayAmbientLoop(1);  // silent ambience plays nothing
    EXPECT_EQ(sound_.AmbientLoopBuffer(), 0);
    sound_.PlayAmbientLoop(12);
}

TEST_F(Ambience, OneShotsPlayOnlyOverALoopOnTheScrollingMap) {
    const int32_t loop = AddEffect("wind.wav", 2000);
    const int32_t bird = AddEffect("bird.wav", 500);
    sound_.terrain_sounds[4].loop_effect = loop;
    sound_.SetTerrainClass(4);
    app_.LocalSelection().view_mode = 3;
    sound_.PlayAmbientOneShot(4, bird);
    EXPECT_EQ(sound_.AmbientOneShotBuffer(), 0);  // not on the scrolling map
    app_.LocalSelection().view_mode = 2;
    sound_.PlayAmbientOneShot(4, -1);
    EXPECT_EQ(sound_.AmbientOneShotBuffer(), 0);
    sound_.PlayAmbientOneShot(4, bird);
    ASSERT_NE(sound_.AmbientOneShotBuffer(), 0);
    EXPECT_GE(sound_.AmbientPitchStep, -3);
    EXPECT_LE(sound_.AmbientPitchStep, 3);
    int32_t before = 0, after = 0;
    device_->GetFrequency(sound_.AmbientOneShotBuffer(), &before);
    sound_.GameTickSounds(2, false);
    device_->GetFrequency(sound_.AmbientOneShotBuffer(), &after);
    EXPECT_EQ(after - before, sound_.AmbientPitchStep * 1000);
}

}  // namespace
}  // namespace qorse::testing
