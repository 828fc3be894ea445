/*
 * Checks how display settings pass between the DisplaySettings struct and the save manager, which
 * holds them under separate keys for samples, vsync and frame cap. Data goes both ways: stored
 * values are read into a struct, and a struct is written and looked up by key. In either direction
 * a number outside the offered choices turns into its default, 4 samples or a frame cap of 0.
 */
#include "persistence/display_settings.h"

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "core/manager.h"
#include "persistence/save_manager.h"

namespace {

using App::DisplaySettings;

class DisplaySettingsTest : public Testing::AppFixture {
 protected:
  App::Save::Manager& Save() { return *App::Manager::Instance()->Save(); }
};

TEST_F(DisplaySettingsTest, AFreshSaveReadsTheDefaultsAndKeepsThem) {
  const DisplaySettings read = DisplaySettings::Read(Save());
  EXPECT_EQ(read, DisplaySettings{});
  EXPECT_EQ(read.samples, 4);
  EXPECT_TRUE(read.vsync);
  EXPECT_EQ(read.frame_cap, 0);
  // Reading also writes: a get on a missing key stores its default, so one Read leaves the three
  // keys behind.
  for (const char* key :
       {DisplaySettings::kSamplesKey, DisplaySettings::kVsyncKey, DisplaySettings::kFrameCapKey}) {
    EXPECT_TRUE(Save().HasKey(key)) << key;
  }
}

TEST_F(DisplaySettingsTest, WrittenSettingsReadBack) {
  const DisplaySettings chosen{8, false, 144};
  chosen.Write(Save());
  EXPECT_EQ(DisplaySettings::Read(Save()), chosen);
  EXPECT_EQ(Save().GetInt(DisplaySettings::kSamplesKey, 0), 8);
  EXPECT_FALSE(Save().GetBool(DisplaySettings::kVsyncKey, true));
}

TEST_F(DisplaySettingsTest, AStoredValueThatIsNotOfferedReadsAsTheDefault) {
  struct Case {
    int samples;
    int frame_cap;
    int read_samples;
    int read_frame_cap;
  };
  // 2 and 240 pass unchanged, while 3 and 61 become 4 and 0. Being a power of two is not enough,
  // as 16 and 64 are refused.
  const Case cases[] = {
      {1, 30, 1, 30}, {2, 240, 2, 240},   {3, 61, 4, 0}, {0, -1, 4, 0},
      {-4, 7, 4, 0},  {64, 100000, 4, 0}, {16, 1, 4, 0},
  };
  for (const Case& c : cases) {
    Save().Set(DisplaySettings::kSamplesKey, c.samples);
    Save().Set(DisplaySettings::kFrameCapKey, c.frame_cap);
    const DisplaySettings read = DisplaySettings::Read(Save());
    EXPECT_EQ(read.samples, c.read_samples) << c.samples;
    EXPECT_EQ(read.frame_cap, c.read_frame_cap) << c.frame_cap;
  }
}

TEST_F(DisplaySettingsTest, WritingAChoiceThatIsNotOfferedStoresTheDefault) {
  DisplaySettings odd;
  odd.samples = 5;
  odd.frame_cap = 59;
  odd.Write(Save());
  EXPECT_EQ(Save().GetInt(DisplaySettings::kSamplesKey, 0), DisplaySettings::kDefaultSamples);
  // The fallback -1 differs from the default 0, so a missing key cannot pass for a stored 0.
  EXPECT_EQ(Save().GetInt(DisplaySettings::kFrameCapKey, -1), DisplaySettings::kDefaultFrameCap);
}

}  // namespace
