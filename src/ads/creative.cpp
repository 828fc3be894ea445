/*
 * Turns JSON text into ad data and builds the interface that shows one ad over the game.
 * ParseCreatives checks the document and hands its entries to ReadCreative, which drops the
 * unusable ones. CreativeView::Open copies a creative into a new root object and builds either the
 * banner or the full-screen layout. From then on mRemaining drives the full-screen kind: Update
 * lowers it, RefreshCountdown turns it into bar and captions, and Close reads it to choose between
 * Completed and Skipped. mEnded makes sure that the end is reported at most once.
 */
#include "ads/creative.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/manager.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "resources/text_manager.h"
#include "ui/input_link.h"
#include "ui/text_widgets.h"
#include "ui/ui_style.h"

namespace App::Ads {

namespace Style = UI::Style;
using Engine::RectTransform;
using Engine::Vector2;

// Falls back to the other language when the wanted one is empty, so a creative with just a jp text
// still shows it to a us player. Without a manager the us text is preferred. The result refers
// into `texts`, which must outlive it.
const std::string& Creative::InLang(const Texts& texts) {
  const auto* text = App::Manager::Instance() ? App::Manager::Instance()->Text() : nullptr;
  const bool jp = text && text->Language() == Text::Manager::Lang::Jp;
  return jp && !texts.jp.empty() ? texts.jp : texts.us.empty() ? texts.jp : texts.us;
}

namespace {

// A missing or non-string value becomes an empty text, which ReadCreative then treats like an
// absent field.
std::string CutText(const nlohmann::json& value) {
  if (!value.is_string()) {
    return {};
  }
  std::string text = value.get<std::string>();
  if (text.size() > Creative::kMaxText) {
    // Cut on a UTF-8 character boundary.
    size_t end = Creative::kMaxText;
    // text[end] is the first byte to be dropped; if it is a continuation byte (10xxxxxx), the cut
    // would split a character. With a three-byte character at bytes 199 to 201, end moves from 200
    // to 199 and the whole character goes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      --end;
    }
    text.resize(end);
  }
  return text;
}

Creative::Texts ReadTexts(const nlohmann::json& entry, const char* key) {
  Creative::Texts texts;
  auto it = entry.find(key);
  if (it != entry.end() && it->is_object()) {
    // value() throws on anything but an object, hence the is_object check before it. The null
    // default reaches CutText as a non-string and gives an empty text.
    texts.jp = CutText(it->value("jp", nlohmann::json()));
    texts.us = CutText(it->value("us", nlohmann::json()));
  }
  return texts;
}

std::optional<Creative> ReadCreative(const nlohmann::json& entry) {
  if (!entry.is_object()) {
    return std::nullopt;
  }
  Creative creative;
  creative.id = CutText(entry.value("id", nlohmann::json()));
  creative.headline = ReadTexts(entry, "headline");
  // One language of the headline is enough, because InLang falls back to it.
  if (creative.id.empty() || (creative.headline.jp.empty() && creative.headline.us.empty())) {
    return std::nullopt;
  }
  creative.body = ReadTexts(entry, "body");
  creative.tagline = ReadTexts(entry, "tagline");
  if (auto color = entry.find("color"); color != entry.end() && color->is_string()) {
    // A string that does not parse leaves the default colour of Creative in place. Alpha is set to
    // 1 whatever the parser returned, since the layouts apply their own transparency.
    if (auto parsed = Engine::Color::FromHex(color->get<std::string>())) {
      creative.color = *parsed;
      creative.color.a = 1;
    }
  }
  if (auto bars = entry.find("bars"); bars != entry.end() && bars->is_array()) {
    for (const auto& bar : *bars) {
      // Stops at the first non-integer instead of skipping it: a bar's index selects its name, so
      // skipping would move later levels under the wrong label. [3, "x", 5] gives the single bar
      // 3.
      if (creative.bars.size() >= Creative::kMaxBars || !bar.is_number_integer()) {
        break;
      }
      // Levels outside the ten cells are pulled in: 12 becomes 10 and -3 becomes 0.
      creative.bars.push_back(std::clamp(bar.get<int>(), 0, 10));
    }
  }
  return creative;
}

}  // namespace

// An empty list, or one whose entries were all rejected, is a success with an empty vector.
// `error` is written just before a nullopt return and is otherwise left as it was.
std::optional<std::vector<Creative>> ParseCreatives(std::string_view json, std::string& error,
                                                    size_t max_count) {
  // The last argument turns exceptions off, so malformed text comes back as a discarded value.
  const auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = "not a JSON object";
    return std::nullopt;
  }
  auto list = doc.find("creatives");
  if (list == doc.end() || !list->is_array()) {
    error = "no \"creatives\" list";
    return std::nullopt;
  }
  std::vector<Creative> creatives;
  for (const auto& entry : *list) {
    // The limit counts accepted creatives, so rejected entries do not use up places.
    if (creatives.size() >= max_count) {
      break;
    }
    if (auto creative = ReadCreative(entry)) {
      creatives.push_back(std::move(*creative));
    }
  }
  return creatives;
}

// ---- CreativeView -----------------------------------------------------------

float CreativeView::AdaptiveBannerHeight(float width) {
  // A width of 540 gives 81; 300 gives 45, raised to 50; 700 gives 105, lowered to 90.
  return std::clamp(std::round(width * 0.15f), 50.0f, 90.0f);
}

CreativeView* CreativeView::Open(const Creative& creative, Kind kind, float seconds,
                                 std::function<void(End)> on_end) {
  auto* go =
      Engine::GameObject::Create<RectTransform>(kind == Kind::Banner ? "AdBanner" : "AdCreative");
  auto* view = go->AddComponent<CreativeView>();
  view->mCreative = creative;
  view->mKind = kind;
  // A negative time counts as zero: the countdown is then done from the start and Close reports
  // Completed.
  view->mSeconds = std::max(seconds, 0.0f);
  view->mRemaining = view->mSeconds;
  view->mOnEnd = std::move(on_end);
  // Build reads the kind, the texts and the remaining time, so it has to come after the
  // assignments above.
  view->Build();
  return view;
}

void CreativeView::Build() {
  Engine::GameObject* go = GetGameObject();
  auto* canvas = go->AddComponent<Engine::Canvas>();
  canvas->mRenderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
  canvas->mSortingOrder = mKind == Kind::Banner ? kBannerOrder : kFullScreenOrder;
  auto* scaler = go->AddComponent<Engine::CanvasScaler>();
  scaler->mReferenceResolution = {540, 960};
  // Scaling by width keeps the canvas 540 units wide, the width that BuildBanner relies on for its
  // height.
  scaler->mMatchWidthOrHeight = 0;  // full width at every aspect
  if (mKind == Kind::Banner) {
    BuildBanner(GetTransform());
  } else {
    BuildFullScreen(GetTransform());
    // The back action can outlive this view, so it holds a Ref and tests it instead of keeping a
    // bare pointer. Banners take no back action.
    Engine::Ref<CreativeView> self(this);
    UI::InputLink::SetBackAction(this, [self] {
      if (self) {
        self->Close();
      }
    });
  }
  // Fills in the captions before the first frame. With zero seconds Update returns early, so this
  // is the one refresh the view gets.
  RefreshCountdown();
}

void CreativeView::BuildBanner(Engine::Transform* root) {
  const float height = AdaptiveBannerHeight(540);
  auto* strip = Style::AddRect("Strip", root, {0, 0}, {1, 0}, {0, height * 0.5f}, {0, height});
  // Scaling dims the colour together with its alpha, and the added 0.45 brings an alpha of 1 back
  // from 0.55 to 1, leaving the strip opaque.
  strip->GetGameObject()->AddComponent<Engine::Image>()->mColor =
      mCreative.color * 0.55f + Engine::Color(0, 0, 0, 0.45f);
  auto* edge = Style::AddRect("Edge", strip, {0, 1}, {1, 1}, {0, -1}, {0, 2});
  edge->GetGameObject()->AddComponent<Engine::Image>()->mColor = Style::kAccent.WithAlpha(0.8f);

  auto* tag = Style::AddRect("AdTag", strip, {0, 0.5f}, {0, 0.5f}, {34, 0}, {44, 26});
  Style::AddRounded(tag, Style::kGood, 6);
  auto* tag_text = Style::AddStretched("Text", tag);
  Style::AddText(tag_text, {16, Style::kPanelDeep, Engine::TextAnchor::MiddleCenter, true}, "AD");

  auto* headline = Style::AddRect("Headline", strip, {0, 0.5f}, {1, 0.5f}, {28, 14}, {-140, 34});
  Style::AddText(headline, {24, Style::kText, Engine::TextAnchor::MiddleLeft, true},
                 Creative::InLang(mCreative.headline))
      ->mText->mResizeTextForBestFit = true;
  auto* body = Style::AddRect("Body", strip, {0, 0.5f}, {1, 0.5f}, {28, -16}, {-140, 26});
  // The one small row prefers the tagline and takes the body when the tagline is empty in both
  // languages.
  Style::AddText(body, {17, Style::kTextSub, Engine::TextAnchor::MiddleLeft},
                 Creative::InLang(mCreative.tagline.jp.empty() && mCreative.tagline.us.empty()
                                      ? mCreative.body
                                      : mCreative.tagline))
      ->mText->mResizeTextForBestFit = true;
}

void CreativeView::BuildFullScreen(Engine::Transform* root) {
  // Backdrop: the creative's colour, darker towards the top.
  auto* back = Style::AddStretched("Backdrop", root);
  back->GetGameObject()->AddComponent<Engine::Image>()->mColor = Style::kPanelDeep;
  auto* glow = Style::AddRect("Glow", root, {0, 0}, {1, 0.62f});
  glow->GetGameObject()->AddComponent<Engine::Image>()->mColor = mCreative.color.WithAlpha(0.55f);
  auto* band = Style::AddRect("Band", root, {0, 0.62f}, {1, 0.62f}, {0, 0}, {0, 6});
  band->GetGameObject()->AddComponent<Engine::Image>()->mColor = Style::kAccent;

  auto* tag = Style::AddRect("AdTag", root, {0, 1}, {0, 1}, {44, -40}, {56, 30});
  Style::AddRounded(tag, Style::kGood, 6);
  Style::AddText(Style::AddStretched("Text", tag),
                 {18, Style::kPanelDeep, Engine::TextAnchor::MiddleCenter, true}, "AD");

  // Tagline, headline and body are all anchored to the band's line at 62% of the height, so their
  // spacing around it stays the same on taller screens.
  auto* tagline = Style::AddRect("Tagline", root, {0, 0.62f}, {1, 0.62f}, {0, 150}, {-60, 36});
  Style::AddText(tagline, {24, Style::kAccent, Engine::TextAnchor::MiddleCenter, true},
                 Creative::InLang(mCreative.tagline));
  auto* headline = Style::AddRect("Headline", root, {0, 0.62f}, {1, 0.62f}, {0, 80}, {-60, 90});
  UI::TextBase* head =
      Style::AddText(headline, {60, Style::kText, Engine::TextAnchor::MiddleCenter, true},
                     Creative::InLang(mCreative.headline));
  head->mText->mResizeTextForBestFit = true;
  head->mText->mResizeTextMinSize = 28;
  head->mText->mResizeTextMaxSize = 60;

  auto* body = Style::AddRect("Body", root, {0, 0.62f}, {1, 0.62f}, {0, -100}, {-80, 150});
  UI::TextBase* text = Style::AddText(body, {26, Style::kTextSub, Engine::TextAnchor::UpperCenter},
                                      Creative::InLang(mCreative.body));
  text->mText->mLineSpacing = 1.2f;

  // An emblem of rings in the creative's colour fills the lower half.
  for (int i = 0; i < 3; ++i) {
    // Sizes run 360, 270, 180 around one centre. Half the size as corner radius makes the squares
    // round, and the alpha rises inwards: 0.10, 0.18, 0.26.
    const float size = 360 - 90.0f * static_cast<float>(i);
    auto* ring = Style::AddRect("Ring", root, {0.5f, 0}, {0.5f, 0}, {0, 250}, {size, size});
    auto* image = ring->GetGameObject()->AddComponent<Engine::Image>();
    image->mSprite = Style::RoundedSprite(static_cast<int>(size / 2), 3);
    image->mType = Engine::ImageType::Sliced;
    image->mPixelsPerUnitMultiplier = 2;
    image->mColor = Style::kAccent.WithAlpha(0.10f + 0.08f * static_cast<float>(i));
    // The rings are decoration and must not catch pointer input.
    image->mRaycastTarget = false;
  }

  // Status bars (a ship's Cost, Shield, Beam and Homing).
  static const char* kBarNames[] = {"COST", "SHIELD", "BEAM", "HOMING"};
  // kBarNames is indexed without a check, so mCreative.bars must hold at most four levels.
  // ReadCreative ensures this through kMaxBars; creatives built in code must keep to it too.
  for (size_t i = 0; i < mCreative.bars.size(); ++i) {
    const float y = 322 - 48.0f * static_cast<float>(i);
    auto* label = Style::AddRect(std::string("BarName") + kBarNames[i], root, {0.5f, 0}, {0.5f, 0},
                                 {-170, y}, {120, 32});
    Style::AddText(label, {20, Style::kTextSub, Engine::TextAnchor::MiddleRight, true},
                   kBarNames[i]);
    for (int cell = 0; cell < 10; ++cell) {
      auto* pip = Style::AddRect("Pip", root, {0.5f, 0}, {0.5f, 0},
                                 {-80 + 26.0f * static_cast<float>(cell), y}, {20, 22});
      // A level of 7 fills cells 0 to 6 and leaves 7 to 9 in the background colour.
      Style::AddRounded(pip, cell < mCreative.bars[i] ? Style::kGaugeFill : Style::kGaugeBack, 4);
    }
  }

  // Countdown row: the progress bar, the remaining time, the close button.
  auto* track = Style::AddRect("Track", root, {0, 0}, {1, 0}, {0, 8}, {0, 16});
  track->GetGameObject()->AddComponent<Engine::Image>()->mColor = Style::kGaugeBack;
  auto* fill = Style::AddStretched("Fill", track);
  auto* fill_image = fill->GetGameObject()->AddComponent<Engine::Image>();
  fill_image->mColor = Style::kAccent;
  fill_image->mType = Engine::ImageType::Filled;
  fill_image->mFillMethod = Engine::FillMethod::Horizontal;
  // Kept for RefreshCountdown, which sets the fill amount. In a banner this and the two text
  // references stay null, which is why they are tested there.
  mProgress = fill_image;

  auto* countdown = Style::AddRect("Countdown", root, {0, 0}, {1, 0}, {0, 60}, {-40, 40});
  mCountdownText =
      Style::AddText(countdown, {26, Style::kText, Engine::TextAnchor::MiddleCenter, true})->mText;

  auto* close = Style::AddRect("Close", root, {1, 1}, {1, 1}, {-70, -40}, {120, 48});
  Engine::Image* face = Style::AddBox(close, Style::kPanel.WithAlpha(0.85f), Style::kAccent, 12, 2);
  auto* button = close->GetGameObject()->AddComponent<Engine::Button>();
  button->mTargetGraphic = face;
  Engine::Ref<CreativeView> self(this);
  button->onClick = [self] {
    if (self) {
      self->Close();
    }
  };
  // Created without a text; RefreshCountdown writes the skip or close caption.
  mCloseText = Style::AddText(Style::AddStretched("Caption", close),
                              {22, Style::kText, Engine::TextAnchor::MiddleCenter, true})
                   ->mText;
}

void CreativeView::RefreshCountdown() {
  // The check on mSeconds avoids a division by zero. The bar grows as time passes: 12 of 30
  // seconds left gives 1 - 0.4 = 0.6.
  if (mProgress && mSeconds > 0) {
    mProgress->mFillAmount = 1 - std::clamp(mRemaining / mSeconds, 0.0f, 1.0f);
  }
  const auto* text = App::Manager::Instance() ? App::Manager::Instance()->Text() : nullptr;
  if (!text) {
    return;
  }
  // Rounding up keeps the number at 1 or more until the countdown is done: 0.2 seconds left still
  // shows 1.
  const int left = static_cast<int>(std::ceil(std::max(mRemaining, 0.0f)));
  if (mCountdownText) {
    const bool reward = mKind == Kind::Reward;
    mCountdownText->mText =
        IsCountdownDone() ? text->Get(reward ? "ad_reward_ready" : "ad_closable")
                          : text->Format(reward ? "ad_countdown_reward" : "ad_countdown", left);
  }
  if (mCloseText) {
    mCloseText->mText = text->Get(IsCountdownDone() ? "ad_close" : "ad_skip");
  }
}

void CreativeView::Update() {
  // The frame that takes mRemaining to zero or below still refreshes, which switches the captions
  // to their finished form; later frames stop here.
  if (mKind == Kind::Banner || mEnded || IsCountdownDone()) {
    return;
  }
  // Unscaled time keeps the countdown running while the game's time scale is zero.
  mRemaining -= Engine::Time::unscaledDeltaTime();
  RefreshCountdown();
}

void CreativeView::Close() {
  if (mKind == Kind::Banner || mEnded) {
    return;
  }
  // Set before anything else, so a second press or a back action in the same frame reports nothing
  // more.
  mEnded = true;
  const End end = IsCountdownDone() ? End::Completed : End::Skipped;
  // Moved to a local because Dismiss clears mOnEnd. The callback runs last and needs nothing from
  // the view, which is already marked for destruction, so it may open another creative.
  auto on_end = std::move(mOnEnd);
  Dismiss();
  if (on_end) {
    on_end(end);
  }
}

void CreativeView::Dismiss() {
  // Also blocks a Close that arrives after the dismissal, so a caller that removes the view gets
  // no report.
  mEnded = true;
  mOnEnd = {};
  UI::InputLink::ClearBackAction(this);
  Engine::Destroy(GetGameObject());
}

void CreativeView::OnDestroy() {
  // Covers a view destroyed without Dismiss, whose back action would otherwise stay registered.
  UI::InputLink::ClearBackAction(this);
}

}  // namespace App::Ads
