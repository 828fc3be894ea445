// The review question after a cleared sortie: the debriefing's Next asks it
// once, from the third sortie on, and goes on to the mission select after
// any answer.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app_fixture.h"
#include "core/manager.h"
#include "frontend/debriefing/debriefing_scene.h"
#include "frontend/mission_select/mission_select_scene.h"
#include "mission/game_manager.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"
#include "scene/common_dialog.h"
#include "scene/review.h"
#include "scene/scene_manager.h"
#include "ui/button.h"

namespace {

using Layer = App::Scene::Layer;
using App::Review::Review;

class ReviewOfferTest : public Testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The hook is static and outlives the fixture, while the replacement captures this. TearDown
    // has to put the saved one back, or a later call would reach a destroyed object.
    mSavedFlow = Review::onRequestFlow;
    Review::onRequestFlow = [this] {
      ++mFlows;
      return true;
    };
    Game::Manager* manager = Game::Manager::Create();
    ASSERT_NE(manager, nullptr);
    manager->Stats().SetStageId(1);
    manager->Stats().StageLevel = 1;
  }
  void TearDown() override {
    Review::onRequestFlow = mSavedFlow;
    Game::Manager::Destroy();
    AppFixture::TearDown();
  }
  App::Scene::Manager* Scenes() const { return App::Manager::Instance()->Scene(); }
  App::Scene::Base::Scene* Top() const { return Scenes()->GetCurrentScene(Layer::Scenes); }
  std::string TopName() const { return Top() ? Top()->TypeName() : ""; }
  // Returns null when the debriefing did not end up on top, so callers check the view before
  // pressing anything.
  Scenes::DeBriefing::View* OpenDebriefing() {
    Scenes()->Add<Scenes::DeBriefing::Scene>(Layer::Scenes);
    EXPECT_TRUE(WaitIdle());
    auto* scene = dynamic_cast<Scenes::DeBriefing::Scene*>(Top());
    return scene ? scene->GetView() : nullptr;
  }

  std::function<bool()> mSavedFlow;
  int mFlows = 0;
};

// The cases build on one another: the answer given at the third sortie is what keeps the fourth
// silent, so reordering them changes the expected values.
TEST_F(ReviewOfferTest, AskedOnceFromTheThirdSortieAndNeverAgainAfterAnAnswer) {
  struct Case {
    const char* name;
    int plays;
    bool fresh_flag;  // the saved flag removed first (a fresh save)
    int answer;       // button index; -1 = no question expected
    int flows;
  };
  // In order, on one save.
  const Case cases[] = {
      {"second sortie", 2, false, -1, 0}, {"third sortie: no", 3, false, 1, 0},
      {"no again", 4, false, -1, 0},      {"fresh save: yes", 7, true, 0, 1},
      {"yes again", 8, false, -1, 0},
  };
  App::Save::Manager* save = App::Manager::Instance()->Save();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the answer saved at sortie 3 would still hold at sortie 7 and no question would
    // come.
    if (c.fresh_flag) {
      save->Delete(Review::kSaveKey);
    }
    App::Manager::Instance()->User()->SetPlayCount(c.plays);
    // Reset for each case, so that c.flows is the number of requests in that case alone.
    mFlows = 0;
    Scenes::DeBriefing::View* view = OpenDebriefing();
    ASSERT_NE(view, nullptr);
    view->mNextButton->Invoke();
    // No frame is stepped between the two presses, so the second arrives while the first is still
    // being handled.
    view->mNextButton->Invoke();  // a second tap asks nothing more
    ASSERT_TRUE(WaitIdle());
    if (c.answer >= 0) {
      auto* question = dynamic_cast<App::Scene::CommonDialog::Scene*>(Top());
      ASSERT_NE(question, nullptr) << TopName();
      EXPECT_EQ(question->GetArg()->mTitleText, "#review_title");
      // Index 0 is yes and starts the review flow once; index 1 is no and starts none. Either way
      // the flag is saved.
      question->OnClick(c.answer);
    }
    ASSERT_TRUE(StepUntil(
        [this] {
          return TopName() == Scenes::MissionSelect::Scene::kTypeName && !Scenes()->IsBusy();
        },
        600))
        << TopName();
    EXPECT_EQ(mFlows, c.flows);
    // The flag is expected by sortie number, not by answer: false after sortie 2, true after 3 and
    // 4, true again after 7, where the new answer replaces the deleted one, and still true after
    // 8.
    EXPECT_EQ(save->GetBool(Review::kSaveKey, false), c.plays >= Review::kOfferFromSortie);
  }
}

}  // namespace
