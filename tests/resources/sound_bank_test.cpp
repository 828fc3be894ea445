/*
 * Checks the synthesised sounds of the game: that they exist under their addresses, have usable
 * samples and differ where they should. RegisterAll passes each fixed address and its factory to a
 * callback; the suite runs the factories once and keeps the clips in a shared map. Voice lines
 * have no fixed list: a factory registered for a prefix makes a clip from the rest of the address.
 * Resolve covers both kinds and gives an empty function for an address it does not know. The voice
 * tests need no shared clips and use a separate suite name.
 */
#include "resources/sound_bank.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/asset_store.h"

namespace {

using App::SoundBank::ClipPtr;

// Every clip of the bank, synthesised once for the whole suite.
class SoundBankTest : public ::testing::Test {
 protected:
  // The factories are run on the spot instead of being stored, so the tests can read finished
  // clips by address.
  static void SetUpTestSuite() {
    App::SoundBank::RegisterAll([](const std::string& address, App::SoundBank::ClipFactory make) {
      sClips[address] = make();
    });
  }
  // Frees the samples when the suite ends instead of leaving them until static objects are
  // destroyed.
  static void TearDownTestSuite() { sClips.clear(); }

  static std::map<std::string, ClipPtr> sClips;
};

std::map<std::string, ClipPtr> SoundBankTest::sClips;

// Gives the largest sample regardless of sign: 0.1 and -0.7 give 0.7. A clip without samples gives
// 0.
float Peak(const Engine::AudioClip& clip) {
  float peak = 0;
  for (float s : clip.Data()) {
    peak = std::max(peak, std::fabs(s));
  }
  return peak;
}

// Treats the shorter clip as followed by silence, so a difference in length counts too. For {0.3}
// and {0.3, 0.4} the squares sum to 0.16, the mean over 2 samples is 0.08 and the result about
// 0.28. At least one clip must have samples, as the sum is divided by the longer length.
float RmsDifference(const Engine::AudioClip& a, const Engine::AudioClip& b) {
  const size_t n = std::max(a.Data().size(), b.Data().size());
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const float x = i < a.Data().size() ? a.Data()[i] : 0.0f;
    const float y = i < b.Data().size() ? b.Data()[i] : 0.0f;
    sum += (x - y) * (x - y);
  }
  return static_cast<float>(std::sqrt(sum / n));
}

TEST_F(SoundBankTest, EveryGameSoundHasAnAddress) {
  const char* required[] = {
      "Bgm/clear",      "Bgm/gameover", "Bgm/title",       "Bgm/briefing",    "Bgm/result",
      "Bgm/stage01",    "Bgm/stage02",  "Bgm/stage03",     "Bgm/stage04",     "SE/decide",
      "SE/select",      "SE/timeup",    "SE/cancel",       "lockon",          "homing",
      "destroy_target", "asteroid",     "player_damage",   "roll_swish",      "subtitle",
      "title_laser",    "lvup",         "explosion_small", "explosion_large", "hit",
      "vulcan",         "beam",         "enemy_shot",      "core_alarm",      "tube_open",
      "gate",           "reward"};
  const std::vector<std::string> listed = App::SoundBank::Addresses();
  for (const char* address : required) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), address), listed.end()) << address;
    EXPECT_TRUE(App::SoundBank::Resolve(address)) << address;
  }
  // The map keeps one entry per address, so an address listed twice would make the list longer
  // than the map.
  EXPECT_EQ(listed.size(), sClips.size());  // no address registered twice
}

TEST_F(SoundBankTest, EveryClipIsNonEmptyOfPlausibleLength) {
  struct Range {
    float min;
    float max;
  };
  auto expected = [](const std::string& address) {
    // The two jingles are picked out first. They are too long for the effect range at the end, and
    // "Bgm/clear" does not count as looping music.
    if (address == "Bgm/clear" || address == "Bgm/gameover") {
      return Range{2.0f, 10.0f};
    }
    if (App::SoundBank::IsLoopingMusic(address)) {
      return Range{15.0f, 40.0f};
    }
    return Range{0.03f, 2.5f};
  };
  for (const auto& [address, clip] : sClips) {
    ASSERT_NE(clip, nullptr) << address;
    EXPECT_EQ(clip->Name(), address);
    EXPECT_TRUE(clip->Frequency() == 48000 || clip->Frequency() == 44100) << address;
    const Range range = expected(address);
    EXPECT_GE(clip->Length(), range.min) << address;
    EXPECT_LE(clip->Length(), range.max) << address;
  }
}

TEST_F(SoundBankTest, NoClipIsSilentNonFiniteOrOverFullScale) {
  for (const auto& [address, clip] : sClips) {
    ASSERT_NE(clip, nullptr) << address;
    for (float s : clip->Data()) {
      // This must come before the peak check: std::max(peak, NaN) keeps the old peak, so Peak
      // would pass over a NaN unnoticed. Stopping at the first bad sample also avoids one failure
      // per sample.
      ASSERT_TRUE(std::isfinite(s)) << address;
    }
    const float peak = Peak(*clip);
    EXPECT_LE(peak, 1.0f) << address;
    // The lower bound catches clips that are not quite silent but too faint to be of use.
    EXPECT_GT(peak, 0.2f) << address;
  }
}

TEST_F(SoundBankTest, LoopingMusicJoinsItselfWithoutAClick) {
  for (const std::string& key : App::SoundBank::MusicKeys()) {
    // MusicKeys leaves out the "Bgm/" that the addresses carry.
    const std::string address = "Bgm/" + key;
    ASSERT_TRUE(App::SoundBank::IsLoopingMusic(address)) << address;
    const ClipPtr& clip = sClips[address];
    ASSERT_NE(clip, nullptr) << address;
    const std::vector<float>& s = clip->Data();
    // Across the loop point the wave moves no faster than it does inside.
    float steepest = 0;
    // The largest step between neighbouring samples sets the limit for the jump from the last
    // sample to the first. If that step is 0.1, an end at 0.25 joins a start at 0.2, but not one
    // at -0.2.
    for (size_t i = 1; i < s.size(); ++i) {
      steepest = std::max(steepest, std::fabs(s[i] - s[i - 1]));
    }
    EXPECT_LE(std::fabs(s.front() - s.back()), steepest) << address;
  }
  EXPECT_FALSE(App::SoundBank::IsLoopingMusic("Bgm/clear"));
  EXPECT_FALSE(App::SoundBank::IsLoopingMusic("lockon"));
}

TEST_F(SoundBankTest, ClipsAreTheSameEveryTimeTheyAreMade) {
  for (const char* address : {"asteroid", "Bgm/briefing", "roll_swish"}) {
    // Resolve returns the factory and the second pair of brackets runs it. The samples are
    // compared exactly, so synthesis must not depend on the clock, on unseeded random numbers or
    // on clips made before.
    const ClipPtr again = App::SoundBank::Resolve(address)();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Data(), sClips[address]->Data()) << address;
  }
}

TEST_F(SoundBankTest, TunesAndEffectsAreDistinct) {
  const std::vector<std::string> keys = App::SoundBank::MusicKeys();
  for (size_t i = 0; i < keys.size(); ++i) {
    // Starting at i + 1 compares each pair once and never a tune with itself.
    for (size_t j = i + 1; j < keys.size(); ++j) {
      EXPECT_GT(RmsDifference(*sClips["Bgm/" + keys[i]], *sClips["Bgm/" + keys[j]]), 0.05f)
          << keys[i] << " vs " << keys[j];
    }
  }
  EXPECT_GT(RmsDifference(*sClips["explosion_small"], *sClips["explosion_large"]), 0.05f);
}

TEST(SoundBankVoiceTest, ChirpsDifferByNameAndRepeatForTheSameName) {
  const char* names[] = {"mission_clear", "destroy_target", "core_open", "select_mission",
                         "select_player"};
  std::vector<ClipPtr> clips;
  for (const char* name : names) {
    ClipPtr clip = App::SoundBank::MakeVoiceChirp(name);
    ASSERT_NE(clip, nullptr) << name;
    // MakeVoiceChirp takes the bare line name and adds the prefix to the clip's name itself.
    EXPECT_EQ(clip->Name(), std::string("ope_") + name);
    EXPECT_GE(clip->Length(), 0.3f) << name;
    EXPECT_LE(clip->Length(), 2.0f) << name;
    EXPECT_LE(Peak(*clip), 1.0f) << name;
    EXPECT_EQ(clip->Data(), App::SoundBank::MakeVoiceChirp(name)->Data()) << name;
    // The clip is moved away here, so checks on it have to come before this line.
    clips.push_back(std::move(clip));
  }
  for (size_t i = 0; i < clips.size(); ++i) {
    for (size_t j = i + 1; j < clips.size(); ++j) {
      EXPECT_GT(RmsDifference(*clips[i], *clips[j]), 0.05f) << names[i] << " vs " << names[j];
    }
  }
}

TEST(SoundBankVoiceTest, PrefixResolverServesAnyLineName) {
  std::map<std::string, App::SoundBank::PrefixFactory> prefixes;
  // The callback collects the factories by prefix, so one can be called directly without an asset
  // store.
  App::SoundBank::RegisterPrefixes(
      [&](const std::string& p, App::SoundBank::PrefixFactory f) { prefixes[p] = std::move(f); });
  ASSERT_EQ(prefixes.size(), 2u);
  const App::SoundBank::PrefixFactory make = prefixes["ope_"];
  ASSERT_TRUE(make);
  const ClipPtr clip = make("ope_playerselect_lvup");
  ASSERT_NE(clip, nullptr);
  // The factory takes the full address and keeps it as the clip's name, but the sound comes from
  // the part after the prefix.
  EXPECT_EQ(clip->Name(), "ope_playerselect_lvup");
  EXPECT_EQ(clip->Data(), App::SoundBank::MakeVoiceChirp("playerselect_lvup")->Data());
  // A bare prefix names no line, and "lockon" does not begin with the prefix, so both give null.
  EXPECT_EQ(make("ope_"), nullptr);
  EXPECT_EQ(make("lockon"), nullptr);

  // Resolve falls back on the prefixes, so a made-up line name still finds a factory, while an
  // unknown address outside them gives an empty function.
  EXPECT_TRUE(App::SoundBank::Resolve("ope_anything_at_all"));
  EXPECT_FALSE(App::SoundBank::Resolve("ope_"));
  EXPECT_FALSE(App::SoundBank::Resolve("SE/no_such_sound"));
  EXPECT_FALSE(App::SoundBank::Resolve(""));
}

TEST(SoundBankVoiceTest, TheAssetStoreLoadsFixedAndPrefixedAddresses) {
  auto& store = Engine::AssetStore::Instance();
  // Both callbacks are passed here, so the store learns the prefixes as well as the fixed
  // addresses. The suite above passes just the first.
  App::SoundBank::RegisterAll(
      [&](const std::string& address, App::SoundBank::ClipFactory make) {
        store.RegisterFactory<Engine::AudioClip>(address, std::move(make));
      },
      [&](const std::string& prefix, App::SoundBank::PrefixFactory make) {
        store.RegisterPrefix<Engine::AudioClip>(prefix, std::move(make));
      });
  const auto decide = store.Load<Engine::AudioClip>("SE/decide");
  ASSERT_NE(decide, nullptr);
  EXPECT_EQ(decide->Name(), "SE/decide");
  const auto voice = store.Load<Engine::AudioClip>("ope_mission_clear");
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->Name(), "ope_mission_clear");
  const auto ally = store.Load<Engine::AudioClip>("ally_target_insight");
  ASSERT_NE(ally, nullptr);
  EXPECT_EQ(ally->Name(), "ally_target_insight");
}

// Every line of the radio table has a voice: the ally lines too, which the ally line widget
// plays under their own key.
TEST(SoundBankVoiceTest, EveryRadioLineOfBothSpeakersHasAVoice) {
  const auto text = Engine::AssetStore::Instance().LoadText("Text/radio");
  ASSERT_TRUE(text);
  // With exceptions switched off, bad JSON gives a discarded value, which the is_object check then
  // rejects.
  const auto table = nlohmann::json::parse(*text, nullptr, false);
  ASSERT_TRUE(table.is_object());
  int ally_lines = 0;
  for (const auto& [key, value] : table.items()) {
    if (!key.starts_with("ope_") && !key.starts_with("ally_")) {
      continue;
    }
    // Counted so that the test cannot pass on a table without ally lines, for which the loop would
    // check none.
    ally_lines += key.starts_with("ally_") ? 1 : 0;
    const auto make = App::SoundBank::Resolve(key);
    ASSERT_TRUE(make) << key;
    const ClipPtr clip = make();
    ASSERT_NE(clip, nullptr) << key;
    EXPECT_EQ(clip->Name(), key);
    EXPECT_GT(Peak(*clip), 0.05f) << key;
  }
  EXPECT_GT(ally_lines, 0);
  // The same line name must sound different for the two speakers, not merely carry another prefix.
  EXPECT_GT(RmsDifference(*App::SoundBank::MakeVoiceChirp("target_insight"),
                          *App::SoundBank::MakeAllyVoiceChirp("target_insight")),
            0.05f);
}

}  // namespace
