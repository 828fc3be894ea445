/*
 * Draws the whole application headless and judges it by pixels read back where the layout says the
 * widgets are. A test brings a scene or widget up, calls Frame to step, draw and read one frame,
 * turns RectTransforms into screen rectangles with RectOf, and samples colours there through At,
 * Near, BrightPixels and MaxLuma. Rectangles and pixels share one coordinate system on a 540x960
 * screen with y growing upward, so "above" means a larger y. The quit dialog tests also share
 * mBefore, mDialog and mView, which OpenQuitDialog has to fill before any check reads them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/manager.h"
#include "core/time_scale.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/render/egl_offscreen.h"
#include "engine/render/render_backend.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "resources/text_manager.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"
#include "ui/button.h"
#include "ui/fade.h"
#include "ui/ops_info.h"
#include "ui/text_widgets.h"
#include "ui/ui_style.h"
#include "ui/ui_templates.h"

namespace {

using App::Scene::Layer;

// The whole application drawn headless on EGL; checks read the frame's
// pixels where the layout puts things. Every checked frame is also written
// to /tmp for a look.
class ScreenshotTest : public Testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    std::string error;
    mBackend = Engine::EglOffscreen::Create(Engine::GlApi::Desktop33, &error);
    if (!mBackend) {
      // Skipping in SetUp keeps the test body from running, so the bodies may use mBackend and
      // mManager unchecked. TearDown still runs.
      GTEST_SKIP() << "no headless EGL: " << error;
    }
    // The callback refills mLists on each call and hands it out by reference, which is why the
    // lists live in the fixture and not in the lambda.
    Engine::InstallRenderHooks(*mWorld, *mBackend,
                               [this]() -> const std::vector<Engine::UiDrawList>& {
                                 Engine::UiSystem::BuildDrawLists(*mWorld, mLists);
                                 return mLists;
                               });
    mManager = App::Manager::Instance()->Scene();
  }

  void TearDown() override {
    // The hooks hold this fixture and the backend, so they are cleared before the world is torn
    // down and before mBackend is released. After a skipped SetUp mBackend is null and the reset
    // does nothing.
    if (mWorld) {
      mWorld->Hooks() = {};
    }
    AppFixture::TearDown();
    mBackend.reset();
  }

  // Renders one more frame and reads it back (saved as /tmp/<name>.png).
  Engine::Texture Frame(const std::string& name) {
    // Taking a picture also advances the application by a step, so animations move on between two
    // calls. Frame("title") writes /tmp/wt_title.png.
    Step();
    Engine::Texture frame;
    // This has to be EXPECT: the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(mBackend->ReadPixels(frame));
    mBackend->SaveScreenshot("/tmp/wt_" + name + ".png");
    return frame;
  }

  // Sets the language, keeps the screen as it was in mBefore, then goes back from the current
  // scene, which brings up the quit dialog as the new current scene. A failed ASSERT leaves only
  // this function, so callers must check mView or HasFatalFailure themselves.
  void OpenQuitDialog(App::Text::Manager::Lang lang) {
    App::Manager::Instance()->Text()->SetLang(lang);
    mBefore = Frame("title");
    mManager->Back(mManager->GetCurrentScene(Layer::Scenes));
    ASSERT_TRUE(WaitIdle());
    StepSeconds(0.5);  // the entry animation has finished
    mDialog =
        dynamic_cast<App::Scene::CommonDialog::Scene*>(mManager->GetCurrentScene(Layer::Scenes));
    ASSERT_NE(mDialog, nullptr);
    mView = dynamic_cast<App::Scene::CommonDialog::View*>(mDialog->mViewBase);
    ASSERT_NE(mView, nullptr);
  }

  // The component must be non-null and sit on an object with a RectTransform, because the cast
  // result is dereferenced unchecked.
  static Engine::Rect RectOf(const Engine::Component* c) {
    return Engine::UiSystem::ScreenRect(*dynamic_cast<Engine::RectTransform*>(c->GetTransform()));
  }
  static Engine::Rect RectOf(const Engine::GameObject* go) {
    return Engine::UiSystem::ScreenRect(*dynamic_cast<Engine::RectTransform*>(go->GetTransform()));
  }

  static Engine::Color32 At(const Engine::Texture& t, int x, int y) { return t.GetPixel(x, y); }
  // Truncates to whole pixels: (54.7, 480.5) reads pixel (54, 480).
  static Engine::Color32 At(const Engine::Texture& t, Engine::Vector2 p) {
    return t.GetPixel(static_cast<int>(p.x), static_cast<int>(p.y));
  }

  // Pixels of `r` whose three channels all exceed `threshold`.
  static int BrightPixels(const Engine::Texture& t, Engine::Rect r, int threshold = 200) {
    int count = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.YMax()); ++y) {
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.XMax()); ++x) {
        const Engine::Color32 c = At(t, x, y);
        count += c.r > threshold && c.g > threshold && c.b > threshold ? 1 : 0;
      }
    }
    return count;
  }

  // Brightest pixel in the rect, with red, green and blue weighted 3:6:1. White gives 2550 / 10 =
  // 255, pure green 1530 / 10 = 153, and an empty rect gives 0.
  static int MaxLuma(const Engine::Texture& t, Engine::Rect r) {
    int best = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.YMax()); ++y) {
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.XMax()); ++x) {
        const Engine::Color32 c = At(t, x, y);
        best = std::max(best, (c.r * 3 + c.g * 6 + c.b) / 10);
      }
    }
    return best;
  }

  // Whether `c` is `expected` (opaque) within `tolerance` per channel.
  static bool Near(Engine::Color32 c, Engine::Color expected, int tolerance = 14) {
    const Engine::Color32 e = expected.ToRGBA8();
    return std::abs(c.r - e.r) <= tolerance && std::abs(c.g - e.g) <= tolerance &&
           std::abs(c.b - e.b) <= tolerance;
  }

  std::unique_ptr<Engine::EglOffscreen> mBackend;
  std::vector<Engine::UiDrawList> mLists;
  Engine::Texture mBefore;  // the screen before the dialog opened
  App::Scene::Manager* mManager = nullptr;
  // Both pointers are non-owning and refer to the dialog opened last, so after closing it they
  // must not be used until OpenQuitDialog has set them again.
  App::Scene::CommonDialog::Scene* mDialog = nullptr;
  App::Scene::CommonDialog::View* mView = nullptr;
};

// A pixel inside the panel, clear of its text and buttons: its left margin
// at mid height.
Engine::Vector2 PanelMargin(Engine::Rect panel) {
  // For the quit dialog's panel, 460 wide and centred on 270, the left edge is at 40 and the
  // sample lands on (54, 480).
  return {panel.x + 14, panel.Center().y};
}

// Holds the pixels together with the text rects of the same moment, so a shot can still be
// compared after its dialog has been closed.
struct QuitFrame {
  Engine::Texture frame;
  Engine::Rect title;
  Engine::Rect desc;
};

class QuitDialogShot : public ScreenshotTest {
 protected:
  QuitFrame Shoot(App::Text::Manager::Lang lang, const std::string& name) {
    OpenQuitDialog(lang);
    QuitFrame shot;
    // mView is still null when the first open failed, and the empty shot is returned before
    // anything dereferences it.
    if (!mView) {
      return shot;
    }
    shot.frame = Frame(name);
    // The rects are read after the frame was drawn, so they match the layout seen in its pixels.
    shot.title = RectOf(mView->mTitleText.Get());
    shot.desc = RectOf(mView->mDescText.Get());
    CheckBox(shot);
    return shot;
  }

  void CheckBox(const QuitFrame& shot) {
    const Engine::Texture& f = shot.frame;
    // The panel is reached as the parent of the title text, so moving the title deeper in the
    // hierarchy would make these checks measure another object.
    const Engine::Rect panel = RectOf(mView->mTitleText->GetTransform()->Parent()->GetGameObject());
    // The panel is centred, 460 wide, inside the 540x960 screen.
    EXPECT_NEAR(panel.Center().x, 270, 1);
    EXPECT_NEAR(panel.Center().y, 480, 1);
    EXPECT_NEAR(panel.width, 460, 1);
    // Its fill is the navy panel colour, its edge the cyan accent.
    EXPECT_TRUE(Near(At(f, PanelMargin(panel)), App::UI::Style::kPanel, 18));
    const Engine::Color32 edge =
        At(f, static_cast<int>(panel.x + 1), static_cast<int>(panel.Center().y));
    EXPECT_GT(edge.b, 150);
    EXPECT_GT(edge.g, 120);
    EXPECT_LT(edge.r, edge.b);
    // Outside the panel the screen below is dimmed: the logo above the
    // panel is much darker than without the dialog.
    const Engine::Rect logo{110, 650, 320, 45};  // above the panel
    // Compares the brightest pixels: if the logo peaks at 200 without the dialog, it must stay
    // below 100 behind it.
    EXPECT_LT(MaxLuma(f, logo), MaxLuma(mBefore, logo) * 0.5f);

    // Real glyphs: bright pixels inside the title and description rects.
    EXPECT_GT(BrightPixels(f, shot.title), 150);
    EXPECT_GT(BrightPixels(f, shot.desc), 150);

    // The two buttons side by side, each in its own fill colour.
    const Engine::Rect ok = RectOf(mView->mButtons[0].Get());
    const Engine::Rect cancel = RectOf(mView->mButtons[1].Get());
    EXPECT_LT(ok.XMax(), cancel.x);
    EXPECT_NEAR(ok.Center().y, cancel.Center().y, 0.5f);
    EXPECT_GT(ok.y, panel.y);
    // With y growing upward this keeps the buttons under the description, with one pixel of slack.
    EXPECT_LT(ok.YMax(), shot.desc.y + 1);
    // Sampling 14 pixels in from the left reads the button's fill and not its label.
    EXPECT_TRUE(Near(At(f, {ok.x + 14, ok.Center().y}), App::UI::Style::kButtonPrimary));
    EXPECT_TRUE(Near(At(f, {cancel.x + 14, cancel.Center().y}), App::UI::Style::kButtonSecondary));
    EXPECT_GT(BrightPixels(f, ok), 60);      // "OK"
    EXPECT_GT(BrightPixels(f, cancel), 60);  // "Cancel" / "キャンセル"
  }
};

// Pixels that are bright in one frame and not in the other, within `r`.
int DifferentTextPixels(const Engine::Texture& a, const Engine::Texture& b, Engine::Rect r) {
  int count = 0;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.YMax()); ++y) {
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.XMax()); ++x) {
      const bool lit_a = a.GetPixel(x, y).g > 200;
      const bool lit_b = b.GetPixel(x, y).g > 200;
      count += lit_a != lit_b ? 1 : 0;
    }
  }
  return count;
}

TEST_F(QuitDialogShot, TheQuitDialogShowsItsBoxTextsAndButtonsInBothLanguages) {
  const QuitFrame jp = Shoot(App::Text::Manager::Lang::Jp, "quit_dialog_jp");
  // A fatal failure inside OpenQuitDialog does not end this test by itself, and mDialog below
  // would then be null.
  if (HasFatalFailure() || IsSkipped()) {
    return;
  }
  // Close it (Cancel) and open it again in English.
  mDialog->OnClick(1);
  ASSERT_TRUE(WaitIdle());
  Step(2);
  // Shooting again refreshes mDialog and mView, so the title checked next belongs to the English
  // dialog.
  const QuitFrame us = Shoot(App::Text::Manager::Lang::Us, "quit_dialog_us");
  EXPECT_EQ(mView->mTitleText->Text(), "Quit Game");
  // Both frames are compared inside the Japanese rects, so the text itself has to light different
  // pixels there.
  EXPECT_GT(DifferentTextPixels(jp.frame, us.frame, jp.title), 200);
  EXPECT_GT(DifferentTextPixels(jp.frame, us.frame, jp.desc), 200);
}

TEST_F(QuitDialogShot, JapaneseTextStaysInsideItsRects) {
  OpenQuitDialog(App::Text::Manager::Lang::Jp);
  // Repeats the check made in OpenQuitDialog, whose ASSERT returned only from that function.
  ASSERT_NE(mView, nullptr);
  const Engine::Texture f = Frame("quit_dialog_jp_layout");
  // Every line fits: the layout reports no truncation at the chosen size.
  for (App::UI::TextBase* text : {mView->mTitleText.Get(), mView->mDescText.Get()}) {
    const Engine::TextLayoutResult& layout = text->mText->GetLayout();
    EXPECT_TRUE(layout.fits) << text->Text();
    for (const Engine::TextLine& line : layout.lines) {
      EXPECT_TRUE(line.visible) << text->Text();
      EXPECT_LE(line.width, RectOf(text).width + 1) << text->Text();
    }
  }
  // Nothing bright between the title's underline and the description.
  const Engine::Rect title = RectOf(mView->mTitleText.Get());
  const Engine::Rect desc = RectOf(mView->mDescText.Get());
  // The title's lower edge must lie at or above the description's upper edge, with up to one pixel
  // of overlap allowed.
  EXPECT_GT(title.y, desc.YMax() - 1);
}

TEST_F(ScreenshotTest, TheFadeDarkensTheWholeScreenHalfwayThroughFadeOut) {
  // The title's 3D scene holds still on a stopped game clock; the fade runs on real time.
  App::Manager::Instance()->TimeScale()->Set(App::TimeScale::Type::Command, 0);
  Step();
  const Engine::Texture before = Frame("title_before_fade");
  const Engine::Rect screen{0, 0, 540, 960};
  const int lit = MaxLuma(before, screen);
  ASSERT_GT(lit, 150);  // the title's logo is bright

  // Starts a one second fade towards opaque without waiting for it, so half a second of steps
  // leaves it about halfway.
  mManager->mFade->Setup(true, 1.0f).Forget();
  StepSeconds(0.5);
  const Engine::Texture half = Frame("title_mid_fade");
  // Read after the frame was taken, because Frame steps the fade once more. The range around 0.5
  // leaves room for that extra step.
  const float alpha = mManager->mFade->mImage->mColor.a;
  ASSERT_GT(alpha, 0.4f);
  ASSERT_LT(alpha, 0.65f);
  // Everything is dimmed by the fade's alpha: the brightest pixel too.
  EXPECT_NEAR(MaxLuma(half, screen), lit * (1 - alpha), 12);
  // Ten rows by ten columns of points spread over the screen. The 3 allows for rounding in the
  // blend.
  for (int y = 20; y < 960; y += 97) {
    for (int x = 10; x < 540; x += 53) {
      const Engine::Color32 a = At(before, x, y);
      const Engine::Color32 b = At(half, x, y);
      EXPECT_LE(b.r, a.r * (1 - alpha) + 3);
      EXPECT_LE(b.b, a.b * (1 - alpha) + 3);
    }
  }
}

TEST_F(ScreenshotTest, AGaugeAtHalfFillShowsHalf) {
  auto* canvas_go = Engine::GameObject::Create<Engine::RectTransform>("HudCanvas");
  auto* canvas = canvas_go->AddComponent<Engine::Canvas>();
  canvas->mRenderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
  canvas->mSortingOrder = 50;
  // The reference resolution equals the screen size, so one canvas unit is one pixel and the gauge
  // is 300 by 40 pixels.
  canvas_go->AddComponent<Engine::CanvasScaler>()->mReferenceResolution = {540, 960};
  auto* gauge = App::UI::HpGauge::Create(App::UI::kHpGaugeAddress, canvas_go->GetTransform());
  ASSERT_NE(gauge, nullptr);
  auto* rect = static_cast<Engine::RectTransform*>(gauge->GetTransform());
  rect->mSizeDelta = {300, 40};
  gauge->Setup(10, 5);
  const Engine::Texture f = Frame("gauge_half");

  // The image's rect spans the whole gauge whatever the fill, so fractions of its width tell the
  // filled half from the empty one.
  const Engine::Rect fill = RectOf(gauge->mImage.Get());
  const Engine::Color fill_color = gauge->mImage->mColor;
  int left = 0;
  int right = 0;
  int samples = 0;
  // Each left point is paired with one half a width further right: 0.05 goes with 0.55, or 15 and
  // 165 pixels into the gauge. Counting samples in the loop keeps the check independent of how
  // many steps float rounding allows.
  for (float fx = 0.05f; fx < 0.5f; fx += 0.05f) {
    for (float fy : {0.3f, 0.5f, 0.7f}) {
      const Engine::Vector2 l{fill.x + fill.width * fx, fill.y + fill.height * fy};
      const Engine::Vector2 r{fill.x + fill.width * (fx + 0.5f), fill.y + fill.height * fy};
      left += Near(At(f, l), fill_color, 6) ? 1 : 0;
      // The wide tolerance makes this side stricter, since even a colour roughly like the fill
      // counts against the expected zero.
      right += Near(At(f, r), fill_color, 60) ? 1 : 0;
      samples++;
    }
  }
  EXPECT_EQ(left, samples);  // the left half is filled
  EXPECT_EQ(right, 0);       // the right half shows the dark back
  const Engine::Color32 back = At(f, {fill.x + fill.width * 0.75f, fill.Center().y});
  EXPECT_LT(back.r + back.g + back.b, 120);
}

TEST_F(ScreenshotTest, TheNameEntryDialogShowsItsFieldBetweenTextAndButtons) {
  App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Jp);
  App::Scene::CommonDialog::InputTextDialog::Scene::Open(
      "#input_dialog_title", {}, "", App::Scene::CommonDialog::Scene::ButtonType::OkCancelButton(),
      "エースパイロット", 16);
  ASSERT_TRUE(WaitIdle());
  StepSeconds(0.5);
  auto* dialog = dynamic_cast<App::Scene::CommonDialog::InputTextDialog::Scene*>(
      mManager->GetCurrentScene(Layer::Scenes));
  ASSERT_NE(dialog, nullptr);
  auto* view = dialog->GetView();
  ASSERT_NE(view, nullptr);
  const Engine::Texture f = Frame("input_dialog_jp");

  const Engine::Rect desc = RectOf(view->mDescText.Get());
  const Engine::Rect field = RectOf(view->mInputField.Get());
  const Engine::Rect ok = RectOf(view->mButtons[0].Get());
  // The title object is switched off in this dialog, so the text is looked for in the description.
  EXPECT_FALSE(view->mTitleText->GetGameObject()->ActiveSelf());
  EXPECT_GT(BrightPixels(f, desc), 150);
  EXPECT_GT(BrightPixels(f, field), 150);  // the default name
  // Text, field and buttons stacked top to bottom without overlap.
  EXPECT_GT(desc.y, field.YMax());
  EXPECT_GT(field.y, ok.YMax());
  // The field is the deep panel colour at its right end (past the name).
  EXPECT_TRUE(Near(At(f, {field.XMax() - 14, field.Center().y}), App::UI::Style::kPanelDeep, 12));
}

TEST_F(ScreenshotTest, TheGoodDialogShowsItsHeadlineAndNames) {
  App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Us);
  App::Scene::CommonDialog::Scene::Open("Alice\nBob\nCharlie", {}, "",
                                        App::Scene::CommonDialog::Scene::ButtonType::OkButton(),
                                        "GoodDialog", true);
  ASSERT_TRUE(WaitIdle());
  StepSeconds(0.5);
  auto* dialog =
      dynamic_cast<App::Scene::CommonDialog::Scene*>(mManager->GetCurrentScene(Layer::Scenes));
  ASSERT_NE(dialog, nullptr);
  auto* view = dynamic_cast<App::Scene::CommonDialog::View*>(dialog->mViewBase);
  ASSERT_NE(view, nullptr);
  const Engine::Texture f = Frame("good_dialog_us");
  const Engine::Rect desc = RectOf(view->mDescText.Get());
  EXPECT_GT(BrightPixels(f, desc), 300);
  const Engine::Rect ok = RectOf(view->mButtons[0].Get());
  // A single button sits on the screen's centre line, unlike the pair in the quit dialog.
  EXPECT_NEAR(ok.Center().x, 270, 1);
  EXPECT_TRUE(Near(At(f, {ok.x + 14, ok.Center().y}), App::UI::Style::kButtonPrimary));
}

TEST_F(ScreenshotTest, TheOperationsNoticeShowsItsMessageAndStoreButton) {
  App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Jp);
  auto* title = mManager->GetCurrentScene(Layer::Scenes);
  // The panel is put under the title scene's first child and filled by hand below, without calling
  // its Show, so this test does not depend on the remote configuration.
  Engine::GameObject* go = Engine::AssetStore::Instance().Instantiate(
      App::UI::OpsInfo::kAddress, title->GetGameObject()->GetTransform()->GetChild(0), {0, 0, 0});
  ASSERT_NE(go, nullptr);
  auto* info = go->GetComponent<App::UI::OpsInfo>();
  info->mTutorialText->Show("新しいミッションを追加しました。\n今すぐプレイ！");
  info->mButton->Setup([] {}, "#opsinfo_store");
  info->mButton->GetGameObject()->SetActive(true);
  // The panel has to be active before the frame is taken, or nothing of the notice would be drawn.
  info->mPanel->SetActive(true);
  const Engine::Texture f = Frame("ops_info_jp");
  const Engine::Rect message = RectOf(info->mTutorialText->mText.Get());
  EXPECT_GT(BrightPixels(f, message), 300);
  const Engine::Rect store = RectOf(info->mButton.Get());
  EXPECT_TRUE(Near(At(f, {store.x + 14, store.Center().y}), App::UI::Style::kButtonPrimary));
  EXPECT_GT(message.y, store.YMax());
}

TEST_F(ScreenshotTest, TheBackButtonSitsInTheTopLeftCorner) {
  auto* title = mManager->GetCurrentScene(Layer::Scenes);
  auto* back = App::UI::BackButton::Create(title->GetGameObject()->GetTransform()->GetChild(0));
  ASSERT_NE(back, nullptr);
  back->StartControl([] {});
  const Engine::Texture f = Frame("back_button");
  const Engine::Rect r = RectOf(back->mButton.Get());
  EXPECT_LT(r.XMax(), 130);
  EXPECT_GT(r.y, 830);
  EXPECT_LT(r.YMax(), 960);
  // The cyan arrow in the middle of the navy disc.
  int arrow = 0;
  // Leaves out a 20 pixel rim, so only the middle of the button is searched. A colour like (0,
  // 220, 255) counts as arrow, while white fails the limit on red.
  for (int y = static_cast<int>(r.y) + 20; y < static_cast<int>(r.YMax()) - 20; ++y) {
    for (int x = static_cast<int>(r.x) + 20; x < static_cast<int>(r.XMax()) - 20; ++x) {
      const Engine::Color32 c = At(f, x, y);
      arrow += c.b > 200 && c.g > 160 && c.r < 140 ? 1 : 0;
    }
  }
  EXPECT_GT(arrow, 40);
  // Ends the control begun with StartControl before the fixture is torn down.
  back->StopControl();
}

}  // namespace
