#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"

namespace Engine {
class Text;
class Image;
}  // namespace Engine

namespace App::Ads {

// One house ad: bilingual texts, a colour and optional status bars (a
// ship's four levels). Data only: creatives come from the game's assets or
// from a downloaded feed, and nothing in them is ever run.
struct Creative {
  struct Texts {
    std::string jp;
    std::string us;
  };
  std::string id;
  Texts headline;
  Texts body;
  Texts tagline;
  Engine::Color color{0.1f, 0.3f, 0.6f, 1};
  std::vector<int> bars;  // 0..10 each, at most 4

  static constexpr size_t kMaxText = 200;  // bytes per text
  static constexpr size_t kMaxBars = 4;

  // The texts in the current language.
  static const std::string& InLang(const Texts& texts);
};

// A list of creatives from JSON text: {"creatives": [{"id", "headline",
// "body", "tagline", "color", "bars"}, ...]} with {"jp", "us"} texts and
// "#rrggbb" colours. Entries without an id or a headline are left out,
// over-long texts are cut, bad colours and bars are ignored; text that is
// not such an object fails with `error` set.
std::optional<std::vector<Creative>> ParseCreatives(std::string_view json, std::string& error,
                                                    size_t max_count = 64);

// A creative shown over everything: the full-screen kind with a countdown
// and a skip or close button, or the banner kind along the bottom edge.
class CreativeView : public Engine::Behaviour {
 public:
  enum class Kind { Reward, Interstitial, Banner };
  // How a full-screen creative ended: Completed once the countdown finished,
  // Skipped when closed or backed out of before.
  enum class End { Completed, Skipped };

  static constexpr int kFullScreenOrder = 32000;  // above the fade and the loading cover
  static constexpr int kBannerOrder = 29000;      // below the fade

  // Builds the creative under a new root object. `on_end` runs once, when a
  // full-screen creative is closed (never for a banner).
  static CreativeView* Open(const Creative& creative, Kind kind, float seconds,
                            std::function<void(End)> on_end);

  // The close button: Completed after the countdown, Skipped before.
  void Close();
  // Removes the creative without reporting (a banner's hide, a timeout).
  void Dismiss();
  float Remaining() const { return mRemaining; }
  bool IsCountdownDone() const { return mRemaining <= 0; }
  Kind GetKind() const { return mKind; }
  const Creative& GetCreative() const { return mCreative; }
  // The banner's height in design-canvas units for a canvas `width` wide:
  // 15% of the width, within 50..90.
  static float AdaptiveBannerHeight(float width);

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  void Build();
  void BuildBanner(Engine::Transform* root);
  void BuildFullScreen(Engine::Transform* root);
  void RefreshCountdown();

  Creative mCreative;
  Kind mKind = Kind::Reward;
  float mSeconds = 0;
  float mRemaining = 0;
  std::function<void(End)> mOnEnd;
  Engine::Ref<Engine::Text> mCountdownText;
  Engine::Ref<Engine::Text> mCloseText;
  Engine::Ref<Engine::Image> mProgress;
  bool mEnded = false;
};

}  // namespace App::Ads
