/*
 * Drives one button that cycles a picture setting through its offered values. StartControl() gives
 * the button its caption and a click that calls Next(); Next() reads the stored settings, changes
 * the one field that mKind selects, writes them back and calls StartControl() again. No value is
 * kept between presses, so the save store alone decides what the caption shows.
 */
#include "frontend/settings/setting_display.h"

#include <algorithm>

#include "core/manager.h"
#include "persistence/display_settings.h"
#include "persistence/save_manager.h"
#include "resources/text_manager.h"
#include "ui/button.h"

namespace App::Scene::Setting {
namespace {

// Steps through `choices` and wraps round: with {1, 2, 4}, 2 gives 4 and 4 gives 1. A value that
// is not in the list, say 3, also gives the first one. `choices` must not be empty.
template <size_t N>
int After(const std::array<int, N>& choices, int value) {
  const auto it = std::find(choices.begin(), choices.end(), value);
  return it == choices.end() || it + 1 == choices.end() ? choices.front() : *(it + 1);
}

// Falls back to the key itself when there is no text manager.
std::string Tr(const char* key) {
  auto* text = App::Manager::Instance()->Text();
  return text ? text->Get(key) : key;
}

}  // namespace

void DisplayChoice::StartControl() {
  if (UI::ButtonFull* button = mButton.Get()) {
    Engine::Ref<DisplayChoice> self(this);
    button->Setup(
        [self] {
          if (self) {
            self->Next();
          }
        },
        Caption());
  }
}

void DisplayChoice::StopControl() {
  if (mButton) {
    mButton->StopControl();
  }
}

std::string DisplayChoice::Caption() const {
  Save::Manager* save = App::Manager::Instance()->Save();
  if (!save) {
    return "";
  }
  const DisplaySettings s = DisplaySettings::Read(*save);
  switch (mKind) {
    case Kind::Samples:
      // Zero and one sample both read as off, while 4 reads as "4x".
      return Tr("setting_display_samples") + ": " +
             (s.samples <= 1 ? Tr("setting_display_off") : std::to_string(s.samples) + "x");
    case Kind::Vsync:
      return Tr("setting_display_vsync") + ": " +
             Tr(s.vsync ? "setting_display_on" : "setting_display_off");
    case Kind::FrameCap:
      return Tr("setting_display_frame_cap") + ": " +
             (s.frame_cap <= 0 ? Tr("setting_display_none") : std::to_string(s.frame_cap) + " fps");
  }
  return "";
}

void DisplayChoice::Next() {
  Save::Manager* save = App::Manager::Instance()->Save();
  if (!save) {
    return;
  }
  DisplaySettings s = DisplaySettings::Read(*save);
  switch (mKind) {
    case Kind::Samples:
      s.samples = After(DisplaySettings::kSampleChoices, s.samples);
      break;
    case Kind::Vsync:
      s.vsync = !s.vsync;
      break;
    case Kind::FrameCap:
      s.frame_cap = After(DisplaySettings::kFrameCapChoices, s.frame_cap);
      break;
  }
  s.Write(*save);
  StartControl();  // the new caption
}

}  // namespace App::Scene::Setting
