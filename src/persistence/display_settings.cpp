/*
 * Loads and stores the display settings through the save manager, checking the sample count and
 * frame cap against their lists of choices in both directions.
 */
#include "persistence/display_settings.h"

#include <algorithm>

#include "persistence/save_manager.h"

namespace App {
namespace {

// There is no rounding to the nearest choice: a frame cap of 100 becomes 0, the default, not 90.
template <size_t N>
int Offered(const std::array<int, N>& choices, int value, int fallback) {
  return std::find(choices.begin(), choices.end(), value) != choices.end() ? value : fallback;
}

}  // namespace

int DisplaySettings::ValidSamples(int value) {
  return Offered(kSampleChoices, value, kDefaultSamples);
}

int DisplaySettings::ValidFrameCap(int value) {
  return Offered(kFrameCapChoices, value, kDefaultFrameCap);
}

DisplaySettings DisplaySettings::Read(Save::Manager& save) {
  DisplaySettings s;
  // An unlisted stored value is replaced in the result only; the store keeps it until Write.
  s.samples = ValidSamples(save.GetInt(kSamplesKey, kDefaultSamples));
  s.vsync = save.GetBool(kVsyncKey, kDefaultVsync);
  s.frame_cap = ValidFrameCap(save.GetInt(kFrameCapKey, kDefaultFrameCap));
  return s;
}

void DisplaySettings::Write(Save::Manager& save) const {
  save.Set(kSamplesKey, ValidSamples(samples));
  save.Set(kVsyncKey, vsync);
  save.Set(kFrameCapKey, ValidFrameCap(frame_cap));
}

}  // namespace App
