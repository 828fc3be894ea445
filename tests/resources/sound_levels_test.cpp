/*
 * Measures the loudness of the sound bank's clips and holds it against the level LevelOf gives for
 * each address. The suite setup resolves and measures the clips once into a shared map, which the
 * fixture's tests then only read: clip by clip, tune against tune, and cues against the music. A
 * last test without the fixture checks LevelOf itself.
 */
#include "resources/sound_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/loudness.h"
#include "resources/sound_bank.h"

namespace {

using App::SoundBank::ClipPtr;

// Loudness of every clip of the bank (and a few radio lines) as the mixer
// plays it, measured once for the suite.
class SoundLevelsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<std::string> addresses = App::SoundBank::Addresses();
    for (const char* line : {"ope_no_shield", "ope_lockon", "ope_destroy_target", "ope_opening"}) {
      addresses.emplace_back(line);
    }
    for (const std::string& address : addresses) {
      const ClipPtr clip = App::SoundBank::Resolve(address)();
      // A failure returns from the setup and leaves the later addresses unmeasured, so sLevels.at
      // would throw for them.
      ASSERT_NE(clip, nullptr) << address;
      std::vector<float> stereo;
      // Each mono sample goes to both sides: a, b becomes a, a, b, b. Loudness sums channel power,
      // so one side alone would read about 3 dB lower.
      for (float s : clip->Data()) {
        stereo.push_back(s);
        stereo.push_back(s);
      }
      sLevels[address] = Engine::MeasureLevels(stereo, 2, clip->Frequency());
    }
  }
  static void TearDownTestSuite() { sLevels.clear(); }

  static double Loudness(const std::string& address) {
    const Engine::AudioLevels& l = sLevels.at(address);
    return App::SoundBank::LevelOf(address).loudest_block ? l.max_momentary_lufs
                                                          : l.integrated_lufs;
  }

  static std::map<std::string, Engine::AudioLevels> sLevels;
};

std::map<std::string, Engine::AudioLevels> SoundLevelsTest::sLevels;

TEST_F(SoundLevelsTest, EveryClipHasItsLevelUnlessItsPeakHoldsItBack) {
  for (const auto& [address, levels] : sLevels) {
    SCOPED_TRACE(address);
    const double target = App::SoundBank::LevelOf(address).lufs;
    EXPECT_LE(levels.peak, App::SoundBank::kLevelPeakCeiling + 1e-6f);
    // A clip with headroom must hit its level: for -16, between -16.1 and -15.9. One at the peak
    // ceiling cannot be raised further, so it may fall short by up to 3.
    if (levels.peak < App::SoundBank::kLevelPeakCeiling - 1e-3f) {
      EXPECT_NEAR(Loudness(address), target, 0.1);
    } else {
      EXPECT_LT(Loudness(address), target + 0.1) << "held back by its peak";
      EXPECT_GT(Loudness(address), target - 3.0) << "far below its level";
    }
  }
}

TEST_F(SoundLevelsTest, TunesAreWithinTwoDecibelsOfEachOther) {
  std::vector<double> tunes;
  for (const std::string& key : App::SoundBank::MusicKeys()) {
    tunes.push_back(sLevels.at(std::string(App::SoundBank::kMusicPrefix) + key).integrated_lufs);
  }
  // Also rules out an empty list, for which minmax_element returns end iterators that must not be
  // dereferenced.
  ASSERT_GE(tunes.size(), 5u);
  const auto [low, high] = std::minmax_element(tunes.begin(), tunes.end());
  EXPECT_LE(*high - *low, 2.0);
  for (const char* jingle : {"Bgm/clear", "Bgm/gameover"}) {
    EXPECT_NEAR(sLevels.at(jingle).integrated_lufs, *low, 2.0) << jingle;
  }
}

TEST_F(SoundLevelsTest, CuesStandAboveTheMusicAndSmallSoundsBelowIt) {
  const double music = sLevels.at("Bgm/stage01").integrated_lufs;
  // Cues are judged by their loudest block, the music by its whole length: with music at -16, a
  // cue must reach -13.
  for (const char* cue :
       {"lockon", "homing", "destroy_target", "explosion_large", "player_damage", "core_alarm",
        "ope_no_shield", "ope_lockon", "ope_destroy_target", "ope_opening"}) {
    EXPECT_GE(sLevels.at(cue).max_momentary_lufs, music + 3.0) << cue;
  }
  EXPECT_GT(sLevels.at("ope_no_shield").max_momentary_lufs,
            sLevels.at("ope_opening").max_momentary_lufs + 1.0)
      << "the low-shield warning stands out among the radio lines";
  for (const char* small : {"vulcan", "hit", "enemy_shot", "explosion_small", "roll_swish"}) {
    EXPECT_LT(sLevels.at(small).max_momentary_lufs, music) << small;
  }
}

TEST(SoundLevelOfTest, FixedAddressesThenMusicAndRadioByPrefix) {
  // Matched by prefix first, ope_no_shield would get the -11 of ope_good. An address that matches
  // nothing shares the music's -16 but is judged by its loudest block.
  const struct {
    const char* address;
    double lufs;
    bool loudest_block;
  } cases[] = {
      {"ope_no_shield", -9, true},  // a fixed entry before its prefix
      {"ope_good", -11, true},
      {"Bgm/stage02", -16, false},
      {"never/registered", -16, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(App::SoundBank::LevelOf(c.address).lufs, c.lufs);
    EXPECT_EQ(App::SoundBank::LevelOf(c.address).loudest_block, c.loudest_block);
  }
}

}  // namespace
