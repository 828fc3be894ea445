/*
 * Drives the text widgets, pooled popups and HP gauges through real components on a test canvas,
 * stepping the fixture's clock and comparing what is shown. Every fixture derives from
 * TextWidgetTest, which picks the language first, because labels look up their text as they become
 * active. Widgets are therefore built inactive, given their fields, then switched on. Tasks such
 * as a blink or a banner are started with Forget() and move on only when a test steps time, so the
 * checks fall shortly before and after an expected moment. The time scale is global, so tests that
 * change it set it back to 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/manager.h"
#include "engine/core/application.h"
#include "engine/core/asset_store.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "resources/pool.h"
#include "resources/text_manager.h"
#include "ui/text_widgets.h"
#include "ui/ui_templates.h"
#include "widget_fixture.h"

namespace {

class TextWidgetTest : public Testing::WidgetFixture {
 protected:
  // Expected strings such as "Yes" and "OK" are the Us entries, so the language has to be set
  // before a test makes its first label.
  void SetUp() override {
    WidgetFixture::SetUp();
    App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Us);
  }

  // A label made the way the templates make one: inactive until set up.
  template <class T = App::UI::TextBase>
  T* MakeLabel(const std::string& text, const std::string& key = "") {
    // Graphic, text and key must all be in place before SetActive(true): the label resolves them
    // at that point, and some tests read Text() without ever calling Setup.
    auto* go = MakeInactive("Label", {300, 40});
    auto* label = go->AddComponent<Engine::Text>();
    label->mText = text;
    auto* base = go->AddComponent<T>();
    base->mText = label;
    base->mKey = key;
    go->SetActive(true);
    return base;
  }
};

// ---- TextBase --------------------------------------------------------------

TEST_F(TextWidgetTest, ALabelResolvesItsKeyOrItsEditedTextWhenCreated) {
  // A key wins over the edited text. Without one, a leading '#' marks the edited text as a key,
  // and other text stays as typed.
  EXPECT_EQ(MakeLabel("ignored", "common_yes")->Text(), "Yes");
  EXPECT_EQ(MakeLabel("#common_no")->Text(), "No");
  EXPECT_EQ(MakeLabel("plain text")->Text(), "plain text");
}

TEST_F(TextWidgetTest, SetupLooksUpKeysAndReplacesPlaceholders) {
  auto* label = MakeLabel("");
  struct Case {
    std::string text;
    std::vector<std::string> args;
    std::string shown;
  };
  // Placeholders are numbered, so they may repeat and come in any order: {1}{0}{1} with a, b gives
  // b, a, b. An index past the arguments, like {2} with one argument, stays in the text.
  const Case cases[] = {
      {"#common_ok", {}, "OK"},
      {"Score {0} / {1}", {"120", "300"}, "Score 120 / 300"},
      {"#opsinfo_go_store", {"7"}, "Version 7 is out.\nPlease update from the store."},
      {"{1}{0}{1}", {"a", "b"}, "bab"},
      {"{2} stays", {"a"}, "{2} stays"},
      {"#no_such_key", {}, "no_such_key"},  // a missing entry shows its key
  };
  // One label serves all rows, so each Setup must also replace whatever the row before left
  // behind.
  for (const Case& c : cases) {
    label->Setup(c.text, c.args);
    EXPECT_EQ(label->Text(), c.shown) << c.text;
  }
}

TEST_F(TextWidgetTest, FormatFillsTheCurrentText) {
  auto* label = MakeLabel("Lv {0}");
  label->Format({"5"});
  EXPECT_EQ(label->Text(), "Lv 5");
}

TEST_F(TextWidgetTest, AnAppVersionLabelShowsTheVersion) {
  // Nothing calls Setup or Format here; the placeholder is filled by activation alone.
  auto* label = MakeLabel<App::UI::TextAppVersion>("ver {0}");
  EXPECT_EQ(label->Text(), "ver " + Engine::Application::version());
}

TEST_F(TextWidgetTest, ALabelWithoutTextGraphicIgnoresSetup) {
  // mText is never assigned. Setup must tolerate that, and Text() answers with an empty string.
  auto* go = MakeInactive("Empty");
  auto* base = go->AddComponent<App::UI::TextBase>();
  go->SetActive(true);
  base->Setup("#common_ok");
  EXPECT_EQ(base->Text(), "");
}

// ---- TextBlink -------------------------------------------------------------

class TextBlinkTest : public TextWidgetTest {
 protected:
  // Fields are set before activation and the handler before Setup. Setup itself reports no change,
  // which the skipped-call test relies on when it expects mChanges to be empty.
  void SetUp() override {
    TextWidgetTest::SetUp();
    auto* label = MakeLabel("");
    auto* go = MakeInactive("Blink");
    mBlink = go->AddComponent<App::UI::TextBlink>();
    mBlink->mText = label;
    // Colour 0 is the resting colour and colour 1 the blink colour. White becomes #FFFFFF and red
    // #FF0000; the alpha does not appear in the tag.
    mBlink->mColors = {Engine::Color(1, 1, 1, 1), Engine::Color(1, 0, 0, 1)};
    mBlink->mBlinkTime = 1.0f;
    mBlink->mInterval = 0.25f;
    go->SetActive(true);
    mBlink->OnChangeValue = [this](bool on) { mChanges.push_back(on); };
    mBlink->Setup("Press <blink>{0}</blink> now", {"START"});
  }
  const std::string& Shown() const { return mBlink->mText->Text(); }

  App::UI::TextBlink* mBlink = nullptr;
  std::vector<bool> mChanges;
};

TEST_F(TextBlinkTest, BlinkPartsBecomeColourTags) {
  // OrgText has its arguments filled in but keeps the blink markers, so the tagged string can be
  // built again for either colour.
  EXPECT_EQ(mBlink->OrgText(), "Press <blink>START</blink> now");
  EXPECT_EQ(Shown(), "Press <color=#FFFFFF>START</color> now");
  EXPECT_EQ(mBlink->Colored(1), "Press <color=#FF0000>START</color> now");
}

TEST_F(TextBlinkTest, BlinksForItsTimeAndEndsOnColourZero) {
  bool done = false;
  // The coroutine takes its pointers as parameters, which are copied into its frame. Captures
  // would live in the temporary lambda, which is gone once this statement ends while the coroutine
  // is still waiting.
  [](App::UI::TextBlink* blink, bool* d) -> Engine::Task<> {
    co_await blink->Blink();
    *d = true;
  }(mBlink, &done)
                                                .Forget();
  // No step has run yet, so the first change to colour 1 happens inside the Blink call.
  EXPECT_EQ(Shown(), "Press <color=#FF0000>START</color> now");
  // 0.3 s is past the first 0.25 s interval, so colour 0 is back. The next 0.9 s brings the total
  // to 1.2 s, beyond the blink time of 1 s.
  StepSeconds(0.3);
  EXPECT_EQ(Shown(), "Press <color=#FFFFFF>START</color> now");
  StepSeconds(0.9);
  EXPECT_TRUE(done);
  EXPECT_EQ(Shown(), "Press <color=#FFFFFF>START</color> now");
  // Two on/off cycles of 0.5 s in 1 s.
  EXPECT_EQ(mChanges, (std::vector<bool>{true, false, true, false}));
}

TEST_F(TextBlinkTest, TheFirstCallCanBeSkipped) {
  // The skipped call uses up the exemption, so the same call made again does blink and reports
  // true at once.
  mBlink->Blink(true).Forget();
  EXPECT_TRUE(mChanges.empty());
  mBlink->Blink(true).Forget();
  EXPECT_EQ(mChanges, std::vector<bool>{true});
}

TEST_F(TextBlinkTest, BlinkingStopsWhenTheWidgetIsDestroyed) {
  mBlink->Blink().Forget();
  // Only the change made by the call itself is recorded. A blink that outlived its widget would
  // add more entries during the 1.5 s.
  Engine::Destroy(mBlink->GetGameObject());
  StepSeconds(1.5);
  EXPECT_EQ(mChanges, std::vector<bool>{true});
}

// ---- TextCountup -----------------------------------------------------------

class CountupTest : public TextWidgetTest {
 protected:
  App::UI::TextCountup* MakeCounter(float time = 1.0f) {
    auto* label = MakeLabel("");
    auto* go = MakeInactive("Counter");
    auto* counter = go->AddComponent<App::UI::TextCountup>();
    counter->mText = label;
    counter->mTime = time;
    go->SetActive(true);
    return counter;
  }
  // Frames until the roll ends.
  int FramesToFinish(App::UI::TextCountup* counter) {
    // The limit of 1000 frames turns a counter that never settles into a failed check instead of a
    // hang. A counter that is not busy gives 0.
    int frames = 0;
    while (counter->IsBusy() && frames < 1000) {
      Step();
      frames++;
    }
    return frames;
  }
};

TEST_F(CountupTest, ShortAndLongRollsTakeTheSameTime) {
  auto* a = MakeCounter();
  auto* b = MakeCounter();
  // The third argument places the value without a roll. It also uses up the first-value rule, so
  // the next SetValue really rolls.
  a->SetValue(0, "{0}", true);
  b->SetValue(0, "{0}", true);
  a->SetValue(10);
  b->SetValue(10000);
  Step(30);  // halfway
  // One frame moves b by 10000 / 60, about 167, so a tolerance of 50 does not allow it to be even
  // a single frame off halfway.
  EXPECT_NEAR(a->Value(), 5, 0.5f);
  EXPECT_NEAR(b->Value(), 5000, 50);
  // Stepping until a is done also advances b, so b being idle afterwards shows that the distance
  // does not change the duration.
  const int frames = FramesToFinish(a);
  EXPECT_FALSE(b->IsBusy());
  EXPECT_NEAR(30 + frames, 60, 1);
  EXPECT_EQ(a->Text(), "10");
  EXPECT_EQ(b->Text(), "10000");
}

TEST_F(CountupTest, TheHandlerRunsOncePerShownValue) {
  auto* counter = MakeCounter();
  counter->SetValue(0, "{0} pts", true);
  std::vector<int> shown;
  // Attached after the starting 0 so that only the roll is recorded. A frame adds about 0.17, so
  // several frames share one integer and must not report it again.
  counter->OnChangeValue = [&shown](float v) { shown.push_back(static_cast<int>(v)); };
  counter->SetValue(10, "{0} pts");
  FramesToFinish(counter);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), 10);
  for (size_t i = 1; i < shown.size(); ++i) {
    EXPECT_LT(shown[i - 1], shown[i]);  // never the same integer twice
  }
  EXPECT_EQ(shown.size(), 10u);  // 1..10 at 60 frames for 10 steps
  EXPECT_EQ(counter->Text(), "10 pts");
}

TEST_F(CountupTest, RollsDownAndSnapsToTheTarget) {
  auto* counter = MakeCounter(0.5f);
  counter->SetValue(100, "{0}", true);
  counter->SetValue(37);
  const int frames = FramesToFinish(counter);
  EXPECT_NEAR(frames, 30, 1);
  // An exact comparison: the roll has to end on the target itself, not on the nearest sum of
  // steps.
  EXPECT_EQ(counter->Value(), 37);
  EXPECT_EQ(counter->TargetValue(), 37);
}

TEST_F(CountupTest, TheFirstValueIsShownAtOnce) {
  auto* counter = MakeCounter();
  // There is no earlier value to roll from, so it lands at once even without the third argument.
  counter->SetValue(42);
  EXPECT_FALSE(counter->IsBusy());
  EXPECT_EQ(counter->Text(), "42");
}

TEST_F(CountupTest, TimeFormatShowsMinutesAndSeconds) {
  auto* counter = MakeCounter();
  counter->mIsTimeFormat = true;
  // 125.7 s is 2 minutes and 5 whole seconds. The minutes are padded to two places, hence the
  // double space in the expected text.
  counter->SetValue(125.7f, "Time {0}", true);
  EXPECT_EQ(counter->Text(), "Time  2:05");
}

TEST_F(CountupTest, ZeroTimeAndZeroDistanceLandAtOnce) {
  auto* counter = MakeCounter(0);
  // Placing 1 first matters: otherwise 50 would land at once as a first value and prove nothing
  // about the zero time.
  counter->SetValue(1, "{0}", true);
  counter->SetValue(50);
  EXPECT_FALSE(counter->IsBusy());
  EXPECT_EQ(counter->Text(), "50");
  auto* still = MakeCounter();
  still->SetValue(5, "{0}", true);
  still->SetValue(5);
  EXPECT_FALSE(still->IsBusy());
}

TEST_F(CountupTest, UnscaledCountersRunWithTimeStopped) {
  auto* scaled = MakeCounter();
  auto* unscaled = MakeCounter();
  unscaled->mIsUnscaleTime = true;
  scaled->SetValue(0, "{0}", true);
  unscaled->SetValue(0, "{0}", true);
  Engine::Time::SetTimeScale(0);
  scaled->SetValue(10);
  unscaled->SetValue(10);
  // One frame more than the 60 that a roll of 1 s takes.
  Step(61);
  Engine::Time::SetTimeScale(1);
  EXPECT_EQ(scaled->Value(), 0);
  EXPECT_EQ(unscaled->Value(), 10);
}

// ---- FlyText ---------------------------------------------------------------

class FlyTextTest : public TextWidgetTest {
 protected:
  // A failed ASSERT in SetUp makes gtest skip the test body, so the tests may use mFly without
  // checking it.
  void SetUp() override {
    TextWidgetTest::SetUp();
    auto* go =
        Engine::AssetStore::Instance().Instantiate(App::UI::kFlyTextAddress, mCanvas, {0, 0, 0});
    ASSERT_NE(go, nullptr);
    mFly = go->GetComponent<App::UI::FlyText>();
    ASSERT_NE(mFly, nullptr);
  }
  App::UI::FlyText* mFly = nullptr;
};

TEST_F(FlyTextTest, ABannerShowsForItsTimeThenHides) {
  EXPECT_FALSE(mFly->IsShown());
  mFly->Setup("#common_next", 1.0f).Forget();
  EXPECT_TRUE(mFly->IsShown());
  EXPECT_EQ(mFly->mText->Text(), "Next");
  StepSeconds(0.9);
  EXPECT_TRUE(mFly->IsShown());
  StepSeconds(0.2);
  EXPECT_FALSE(mFly->IsShown());
}

TEST_F(FlyTextTest, AReplacedBannerStaysWhenTheFirstWaitEnds) {
  mFly->Setup("TIME OVER", 1.0f).Forget();
  // The first wait ends at 1.0 s and the second at 1.5 s. The checks fall at 1.1 s, when the
  // banner must still show, and at 1.6 s.
  StepSeconds(0.5);
  mFly->Setup("GAME OVER", 1.0f).Forget();
  StepSeconds(0.6);  // the first wait has ended
  EXPECT_TRUE(mFly->IsShown());
  EXPECT_EQ(mFly->mText->Text(), "GAME OVER");
  StepSeconds(0.5);
  EXPECT_FALSE(mFly->IsShown());
}

TEST_F(FlyTextTest, TheSameTextShownAgainIsNotCutShortByTheFirst) {
  mFly->Setup("WARNING", 1.0f).Forget();
  StepSeconds(0.5);
  // With equal texts, comparing the text cannot tell whose wait has ended; at 1.1 s the banner
  // still belongs to the second call.
  mFly->Setup("WARNING", 1.0f).Forget();
  StepSeconds(0.6);
  EXPECT_TRUE(mFly->IsShown());
}

TEST_F(FlyTextTest, RealTimeBannersIgnoreTheTimeScale) {
  Engine::Time::SetTimeScale(0);
  mFly->Setup("PAUSE", 0.5f, "", true).Forget();
  StepSeconds(0.6);
  EXPECT_FALSE(mFly->IsShown());
  // The last argument chooses the clock. On game time, stopped here, the 0.5 s never pass and the
  // banner stays.
  mFly->Setup("FROZEN", 0.5f, "", false).Forget();
  StepSeconds(0.6);
  EXPECT_TRUE(mFly->IsShown());
  Engine::Time::SetTimeScale(1);
}

TEST_F(FlyTextTest, ADestroyedBannerEndsItsWait) {
  bool done = false;
  [](App::UI::FlyText* fly, bool* d) -> Engine::Task<> {
    co_await fly->Setup("BYE", 0.5f);
    *d = true;
  }(mFly, &done)
                                            .Forget();
  // Destroying the banner must still resume whoever awaits Setup, or the caller would hang for
  // good.
  Engine::Destroy(mFly->GetGameObject());
  StepSeconds(0.6);
  EXPECT_TRUE(done);
}

// ---- TextPopup -------------------------------------------------------------

TEST_F(TextWidgetTest, APopupReturnsToItsPoolAfterItsTime) {
  auto* popup = App::UI::TextPopup::Create(App::UI::kTextPopupAddress, mCanvas, {40, 80, 0});
  ASSERT_NE(popup, nullptr);
  popup->SetText("+100");
  popup->SetText("ignored", 3);  // no such text: nothing
  EXPECT_EQ(popup->mTexts[0]->Text(), "+100");
  EXPECT_FLOAT_EQ(popup->GetTransform()->LocalPosition().x, 40);
  StepSeconds(0.9);
  EXPECT_TRUE(popup->GetGameObject()->ActiveSelf());
  StepSeconds(0.2);
  EXPECT_FALSE(popup->GetGameObject()->ActiveSelf());
  // The next one reuses it.
  auto* again = App::UI::TextPopup::Create(App::UI::kTextPopupAddress, mCanvas, {0, 0, 0});
  // The same pointer shows that the popup came back from the pool, so a caller must not keep one
  // after its time is up.
  EXPECT_EQ(again, popup);
  EXPECT_TRUE(again->GetGameObject()->ActiveSelf());
}

TEST_F(TextWidgetTest, AnUnknownPopupTemplateYieldsNothing) {
  EXPECT_EQ(App::UI::TextPopup::Create("Common/NoSuchPopup", mCanvas, {0, 0, 0}), nullptr);
}

// ---- HpGauge ---------------------------------------------------------------

class GaugeTest : public TextWidgetTest {
 protected:
  // The colour test indexes mColors[0] and mColors[1], so their number is checked here first.
  void SetUp() override {
    TextWidgetTest::SetUp();
    mGauge = App::UI::HpGauge::Create(App::UI::kHpGaugeAddress, mCanvas);
    ASSERT_NE(mGauge, nullptr);
    ASSERT_EQ(mGauge->mColors.size(), 2u);
  }
  App::UI::HpGauge* mGauge = nullptr;
};

TEST_F(GaugeTest, FromTenToFiveDrainsAtOneGaugePerSecondThroughTheColours) {
  mGauge->Setup(10, 10);
  EXPECT_FLOAT_EQ(mGauge->Fill(), 1.0f);
  mGauge->SetValue(5);
  EXPECT_FLOAT_EQ(mGauge->TargetAmount(), 0.5f);
  // 15 of 60 frames drain 0.25, from 1.0 to 0.75. The next 0.5 s is twice what the rest needs, so
  // the fill must stop at 0.5.
  Step(15);  // a quarter second: a quarter of the gauge
  EXPECT_NEAR(mGauge->Fill(), 0.75f, 0.02f);
  StepSeconds(0.5);
  EXPECT_FLOAT_EQ(mGauge->Fill(), 0.5f);
  EXPECT_FLOAT_EQ(mGauge->Value(), 5.0f);
  // The fill is the blend weight: mColors[1] belongs to an empty gauge and mColors[0] to a full
  // one.
  const Engine::Color half = Engine::Color::Lerp(mGauge->mColors[1], mGauge->mColors[0], 0.5f);
  const Engine::Color shown = mGauge->mImage->mColor;
  EXPECT_NEAR(shown.r, half.r, 1e-4f);
  EXPECT_NEAR(shown.g, half.g, 1e-4f);
  EXPECT_NEAR(shown.b, half.b, 1e-4f);
}

TEST_F(GaugeTest, ValuesAreClampedToTheGauge) {
  mGauge->Setup(10, 10);
  mGauge->SetValue(25);
  EXPECT_FLOAT_EQ(mGauge->TargetAmount(), 1.0f);
  mGauge->SetValue(-3);
  EXPECT_FLOAT_EQ(mGauge->TargetAmount(), 0.0f);
}

TEST_F(GaugeTest, ANegativeStartFillsUpFromEmpty) {
  // A negative start is a signal, not a value: the gauge begins empty and heads for full, which
  // takes 1 s at one gauge per second.
  mGauge->Setup(10, -1);
  EXPECT_FLOAT_EQ(mGauge->Fill(), 0.0f);
  EXPECT_FLOAT_EQ(mGauge->TargetAmount(), 1.0f);
  StepSeconds(1.05);
  EXPECT_FLOAT_EQ(mGauge->Fill(), 1.0f);
}

TEST_F(GaugeTest, AZeroMaximumShowsAnEmptyGauge) {
  // 5 / 0 has no usable ratio, so both amounts must come out as 0.
  mGauge->Setup(0, 5);
  EXPECT_FLOAT_EQ(mGauge->Fill(), 0.0f);
  EXPECT_FLOAT_EQ(mGauge->TargetAmount(), 0.0f);
}

TEST_F(GaugeTest, ItReleasesItselfAfterItsDisplayTime) {
  mGauge->Setup(10, 10, nullptr, 0.5f);
  StepSeconds(0.4);
  EXPECT_TRUE(mGauge->GetGameObject()->ActiveSelf());
  StepSeconds(0.2);
  EXPECT_FALSE(mGauge->GetGameObject()->ActiveSelf());
}

TEST_F(GaugeTest, ItReleasesItselfWhenItsTargetIsGone) {
  auto* target = Engine::GameObject::Create("Enemy");
  // Only losing a target releases the gauge. One set up with nullptr, as in the display time test,
  // stays until its time ends.
  mGauge->Setup(10, 10, target->GetTransform());
  Step(2);
  EXPECT_TRUE(mGauge->GetGameObject()->ActiveSelf());
  Engine::Destroy(target);
  Step(2);
  EXPECT_FALSE(mGauge->GetGameObject()->ActiveSelf());
}

}  // namespace
