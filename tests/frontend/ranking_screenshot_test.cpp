/*
 * Draws the ranking screen into an offscreen buffer and judges the picture by counting coloured
 * pixels inside the rectangles of its rows. The render hooks join the test world to the EGL
 * backend, so a step of the world draws a frame that can then be read back. The test runs once per
 * language, first on the list and then with the rename dialog over it. Where no headless EGL is
 * available, the tests are skipped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/manager.h"
#include "engine/render/egl_offscreen.h"
#include "engine/render/render_backend.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "frontend/ranking/ranking_scene.h"
#include "online/ranking.h"
#include "resources/text_manager.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"
#include "task_await.h"
#include "ui/text_widgets.h"

namespace {

namespace RankingScreen = App::Scene::Ranking;
using App::Scene::Layer;
using Engine::Json;

// The ranking screen drawn headless on EGL; every checked frame is also
// written to /tmp for a look.
class RankingScreenshotTest : public Testing::AppFixture,
                              public ::testing::WithParamInterface<App::Text::Manager::Lang> {
 protected:
  // The backend comes first, since without it there is nothing to test and the skip leaves before
  // the hooks are installed. The language is set last, but still before the screen opens.
  void SetUp() override {
    AppFixture::SetUp();
    std::string error;
    mBackend = Engine::EglOffscreen::Create(Engine::GlApi::Desktop33, &error);
    if (!mBackend) {
      GTEST_SKIP() << "no headless EGL: " << error;
    }
    // The callback hands out a reference, so the lists live in a member, not in a local, and are
    // rebuilt on each call.
    Engine::InstallRenderHooks(*mWorld, *mBackend,
                               [this]() -> const std::vector<Engine::UiDrawList>& {
                                 Engine::UiSystem::BuildDrawLists(*mWorld, mLists);
                                 return mLists;
                               });
    mRanking = App::Manager::Instance()->Ranking();
    ASSERT_TRUE(Testing::StepUntilSettled(*mWorld, [this] { return mRanking->IsSignedInOnce(); }));
    App::Manager::Instance()->Text()->SetLang(GetParam());
  }
  // The hooks refer to the backend and to this fixture, so they are emptied before the world is
  // taken down, and the backend is released last. This also runs after a skipped setup, when there
  // is no backend to release.
  void TearDown() override {
    if (mWorld) {
      mWorld->Hooks() = {};
    }
    AppFixture::TearDown();
    mBackend.reset();
  }
  template <class T>
  auto Await(Engine::Task<T> task) {
    return Testing::AwaitTask(*mWorld, std::move(task));
  }
  // Steps first, so the pixels belong to a frame drawn after the latest change. The language is
  // part of the file name, or the second run would overwrite the first one's pictures.
  Engine::Texture Frame(const std::string& name) {
    Step();
    Engine::Texture frame;
    EXPECT_TRUE(mBackend->ReadPixels(frame));
    mBackend->SaveScreenshot("/tmp/wt_" + name + "_" + App::Text::Manager::LangName(GetParam()) +
                             ".png");
    return frame;
  }
  // The component has to sit on an object with a RectTransform, because the result of the cast is
  // dereferenced.
  static Engine::Rect RectOf(const Engine::Component* c) {
    return Engine::UiSystem::ScreenRect(*dynamic_cast<Engine::RectTransform*>(c->GetTransform()));
  }
  // Pixels of `r` near the player's row colour (yellow).
  static int YellowPixels(const Engine::Texture& t, Engine::Rect r) {
    int count = 0;
    // Edges are cut to whole pixels, and the right and lower ones are left out.
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.YMax()); ++y) {
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.XMax()); ++x) {
        const Engine::Color32 c = t.GetPixel(x, y);
        // Strong red and green with little blue: white text has too much blue to count, so it
        // can't pass for the player's colour.
        count += c.r > 200 && c.g > 180 && c.b < 90 ? 1 : 0;
      }
    }
    return count;
  }
  static int BrightPixels(const Engine::Texture& t, Engine::Rect r) {
    int count = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.YMax()); ++y) {
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.XMax()); ++x) {
        const Engine::Color32 c = t.GetPixel(x, y);
        // All three channels have to be high, so the yellow counted above never counts here as
        // well.
        count += c.r > 200 && c.g > 200 && c.b > 200 ? 1 : 0;
      }
    }
    return count;
  }

  std::unique_ptr<Engine::EglOffscreen> mBackend;
  std::vector<Engine::UiDrawList> mLists;
  Ranking* mRanking = nullptr;
};

TEST_P(RankingScreenshotTest, RowsAreDrawnWithThePlayersInYellowAndTheRenameDialogOpensOverThem) {
  Await(mRanking->MyData()->SetData("Wivepo", 8000, -1, -1, -1, true));
  // Four scores lie above the player's 8000 (15200, twice 12800 and 9100), which puts the player
  // in the fifth row. Latin and Japanese names are mixed, so both scripts are drawn in each
  // language.
  const std::pair<const char*, int> others[] = {{"Kestrel Ace", 15200}, {"ミサキ", 12800},
                                                {"Bakemi", 12800},      {"Tonavu", 9100},
                                                {"カサーミ", 6400},     {"Ripoxe", 3100}};
  int n = 0;
  for (const auto& [name, score] : others) {
    // Ids run from o0 to o5 and keep the six entries apart; a repeated id would overwrite an entry
    // and leave fewer than seven rows.
    const std::string id = "o" + std::to_string(n++);
    Await(mRanking->Client()
              ->Child("ranking0/" + id)
              .SetValue(
                  Json{{"id", id}, {"name", name}, {"score", score}, {"date", 63900000000000LL}}));
  }
  RankingScreen::Scene::Open(-1, true);
  RankingScreen::Scene* screen = nullptr;
  ASSERT_TRUE(Testing::StepUntilSettled(*mWorld, [&] {
    screen = dynamic_cast<RankingScreen::Scene*>(
        App::Manager::Instance()->Scene()->GetCurrentScene(Layer::Scenes));
    return screen && screen->IsLoaded() && !App::Manager::Instance()->Scene()->IsBusy();
  }));
  // Gives the screen another half second after loading before its picture is taken.
  StepSeconds(0.5);
  const Engine::Texture list = Frame("ranking");
  const auto rows = screen->GetView()->Rows();
  ASSERT_EQ(rows.size(), 7u);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int yellow = YellowPixels(list, RectOf(rows[i]->mNameText.Get()));
    // Row index 4 is the player's fifth place. The other names may have up to four stray pixels,
    // far from the more than 50 asked of the player's.
    if (i == 4) {
      EXPECT_GT(yellow, 50) << "the player's name is not yellow";
    } else {
      EXPECT_LT(yellow, 5) << "row " << i;
    }
    // Measured over the whole row and not only the name, so the player's row needs white text
    // beside its yellow name.
    EXPECT_GT(BrightPixels(list, RectOf(rows[i])), 50) << "row " << i << " has no text";
  }

  screen->GetView()->OnClickEditNameButton();
  ASSERT_TRUE(WaitIdle());
  StepSeconds(0.5);
  auto* dialog = dynamic_cast<App::Scene::CommonDialog::InputTextDialog::Scene*>(
      App::Manager::Instance()->Scene()->GetCurrentScene(Layer::Scenes));
  ASSERT_NE(dialog, nullptr);
  const Engine::Texture rename = Frame("ranking_rename");
  // The dialog dims the list behind it: the player's row loses its yellow.
  const auto name_rect = RectOf(rows[4]->mNameText.Get());
  // Asks only for fewer yellow pixels, not for none, so the test doesn't depend on how strongly
  // the list is dimmed.
  EXPECT_LT(YellowPixels(rename, name_rect), YellowPixels(list, name_rect));
}

// The language's name becomes the suffix of the test's name, so a failure shows which language it
// came from.
INSTANTIATE_TEST_SUITE_P(Languages, RankingScreenshotTest,
                         ::testing::Values(App::Text::Manager::Lang::Jp,
                                           App::Text::Manager::Lang::Us),
                         [](const auto& info) {
                           return std::string(App::Text::Manager::LangName(info.param));
                         });

}  // namespace
