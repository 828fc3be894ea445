#pragma once

#include <array>

namespace App::Save {
class Manager;
}

namespace App {

// The player's picture settings, kept in the save store: multisampled
// anti-aliasing, vsync and a frame cap. A settings page reads them with
// Read, changes a field and stores them with Write (or sets one key); the
// running game follows a stored change from its next frame. Command-line
// options override them for one run without storing anything.
struct DisplaySettings {
  static constexpr const char* kSamplesKey = "setting_display_samples";
  static constexpr const char* kVsyncKey = "setting_display_vsync";
  static constexpr const char* kFrameCapKey = "setting_display_frame_cap";
  // The values a page offers. A stored value that is not among them reads
  // as the default.
  static constexpr std::array<int, 4> kSampleChoices{1, 2, 4, 8};                      // 1 = off
  static constexpr std::array<int, 7> kFrameCapChoices{0, 30, 60, 90, 120, 144, 240};  // 0 = none
  static constexpr int kDefaultSamples = 4;
  static constexpr bool kDefaultVsync = true;
  static constexpr int kDefaultFrameCap = 0;

  int samples = kDefaultSamples;  // per pixel
  bool vsync = kDefaultVsync;
  int frame_cap = kDefaultFrameCap;  // frames per second at most

  // The stored settings; missing keys are written with their defaults.
  static DisplaySettings Read(Save::Manager& save);
  void Write(Save::Manager& save) const;

  // The choice `value` stands for: itself when offered, else the default.
  static int ValidSamples(int value);
  static int ValidFrameCap(int value);

  bool operator==(const DisplaySettings&) const = default;
};

}  // namespace App
