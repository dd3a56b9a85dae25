// The sound operators as scripts see them.
#include "audio/sound_fixture.h"
#include "audio/movie_operators.h"
#include "audio/sound_operators.h"
#include "graphics/operator_table_check.h"

namespace qorse::testing {
namespace {

TEST(SoundOperatorTables, EachIsInTheGameTableOnce) {
    ExpectInTheGameTableOnce(SoundOperators(), 52, "setmaxsoundfx", "settimeraccuracy");
    ExpectInTheGameTableOnce(MovieOperators(), 4, "playvideo", "stopvideo");
}

// The scale is 25 units a step, clamped to 0..100: 37 gives -2500 + 37 * 25 = -1575, and (2500 -
// 1575) / 25 brings back 37. Volumes 150 and -5 are clamped first, so they come back as 100 and 0.
TEST(SoundVolumes, ScriptVolumesMapToAttenuationsAndBack) {
    struct Case {
        int32_t volume, attenuation, back;
    };
    for (const Case& c : {Case{100, 0, 100}, Case{0, -2500, 0}, Case{37, -1575, 37}, Case{150, 0, 100}, Case{-5, -2500, 0}}) {
        EXPECT_EQ(VolumeToAttenuation(c.volume), c.attenuation) << c.volume;
        EXPECT_EQ(AttenuationToVolume(VolumeToAttenuation(c.volume)), c.back) << c.volume;
    }
}

class SoundOperators : public SoundFixture {};

TEST_F(SoundOperators, VolumesReadBackAndTheyGovernPlays) {
    EXPECT_EQ(runner_.RunForIntegers("37 presetsoundfxvolume getsoundfxvolume 0 setspeechvolume getspeechvolume "
                                     "64 presetambientvolume getambientvolume 100 setmusicvolume getmusicvolume"),
              "37 0 64 100");
    // The script volume 64 is stored as an attenuation: -2500 + 64 * 25 = -900.
    EXPECT_EQ(sound_.AmbientLoopVolume, -900);
    const int32_t fx = AddEffect("a.wav", 100);
    const std::string play = std::to_string(fx) + " playsoundfx " + std::to_string(fx) + " issoundplaying";
    EXPECT_EQ(runner_.RunForIntegers("0 setsoundfxvolume " + play), "0");  // silent: refused
    EXPECT_EQ(runner_.RunForIntegers("50 setsoundfxvolume " + play), "1");
    // The manual device has rendered nothing since the play, so only stopsoundfx can have silenced
    // the effect.
    EXPECT_EQ(runner_.RunForIntegers("-1 stopsoundfx " + std::to_string(fx) + " issoundplaying"), "0");
}

TEST_F(SoundOperators, TheEffectTableAndItsErrors) {
    // Adding enters only the name, so these files need not exist. The table holds two, and the
    // third add gets -1 instead of an index.
    EXPECT_EQ(runner_.RunForIntegers("2 setmaxsoundfx \"a.wav\" addsoundfx \"b.wav\" addsoundfx \"c.wav\" addsoundfx"), "0 1 -1");
    EXPECT_EQ(runner_.RunForTypes("3 setmaxsoundfx 5 addsoundfx"), "int:0 | addsoundfx : Invalid Operand Type");
    // The "a.wav" that the first script put in entry 0 is gone after the second setmaxsoundfx.
    EXPECT_EQ(sound_.sound_list.names[0], "");
    EXPECT_EQ(runner_.RunForTypes("\"x\" playsoundfx"), " | playsoundfx : Invalid Operand Type");
    EXPECT_EQ(runner_.RunForTypes("1.5 playsoundfx 7 playspeech"), " | playspeech : no filename");
}

TEST_F(SoundOperators, AmbientSetsStayInsideTheirTen) {
    std::string text = "";
    for (int i = 0; i < 52; ++i) text += "3 " + std::to_string(100 + i) + " addambientsound ";
    // Terrain numbers run from 0 to 9, so the calls with 12, -1 and 10 must change nothing; only
    // the last one, loop 9 for terrain 2, takes effect.
    runner_.Execute(text + "12 7 setambientloop -1 7 addambientsound 10 5 addambientsound 2 9 setambientloop");
    EXPECT_EQ(sound_.terrain_sounds[3].count, kAmbientOneShots);
    // The one-shots keep their order of arrival, so entry 49 holds 100 + 49, and adds beyond the
    // limit do not overwrite it.
    EXPECT_EQ(sound_.terrain_sounds[3].one_shots[49], 149);
    EXPECT_EQ(sound_.terrain_sounds[2].loop_effect, 9);
    for (const TerrainSound& s : sound_.terrain_sounds) {
        if (&s != &sound_.terrain_sounds[2]) {
            EXPECT_EQ(s.loop_effect, -1);
        }
    }
}

TEST_F(SoundOperators, FlagsAndMoodKeepTheirRules) {
    // Any nonzero flag reads back as 1, here 7.
    EXPECT_EQ(runner_.RunForIntegers("7 setbuildingspeechflag getbuildingspeechflag 0 setbuildingspeechflag getbuildingspeechflag"),
              "1 0");
    runner_.Execute("\"music/combat\" setcombatmusicpath 3 modifymood");
    EXPECT_EQ(sound_.NextCombatFile(), "music/combat/win3a.wav");
    // The part is set by hand so that a reset by the repeated mood would show.
    sound_.PartToggle = 1;
    runner_.Execute("3 modifymood");  // the same value changes nothing, not even the part
    EXPECT_EQ(sound_.PartToggle, 1);
    runner_.Execute("-5 modifymood");
    // The sign of the mood picks "win" or "lose" and its size the number; mood 0 gives "neut1".
    EXPECT_EQ(sound_.NextCombatFile(), "music/combat/lose5.wav");
    runner_.Execute("0 modifymood");
    EXPECT_EQ(sound_.NextCombatFile(), "music/combat/neut1a.wav");
    EXPECT_EQ(runner_.RunForTypes("toggle_gman_hotkey"), "");
    EXPECT_EQ(sound_.DebugDisplay, 1);
}

}  // namespace
}  // namespace qorse::testing
