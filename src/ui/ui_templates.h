#pragma once

namespace App::UI {

// Registers the shared widget templates ("Common/BackButton",
// "Common/OpsInfo", "Common/FlyText", "Common/TextPopup", "Common/HpGauge")
// and the common dialogs' views.
void RegisterTemplates();

inline constexpr const char* kFlyTextAddress = "Common/FlyText";
inline constexpr const char* kTextPopupAddress = "Common/TextPopup";
inline constexpr const char* kHpGaugeAddress = "Common/HpGauge";

}  // namespace App::UI
