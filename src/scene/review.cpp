/*
 * Asks the player for a rating in a yes/no dialog and runs the replaceable onRequestFlow hook when
 * the answer is yes. OfferAfterClear checks the play count and then goes through Show with the
 * once-only check. Paths that skip the flow call on_finished themselves, so the caller can carry
 * on from there.
 */
#include "scene/review.h"

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"
#include "scene/common_dialog.h"
#include "ui/ops_info.h"

namespace App::Review {

std::function<bool()> Review::onRequestFlow = [] {
  return Engine::Application::OpenURL(UI::OpsInfo::StoreUrl());
};

bool Review::IsAlreadyReviewed() const {
  auto* save = App::Manager::Instance()->Save();
  const bool shown = save && save->GetBool(kSaveKey, false);
  APP_TRACE(std::string("IsAlreadyReviewed:") + (shown ? "True" : "False"));
  return shown;
}

void Review::Show(std::function<void()> on_finished, bool check_once) {
  if (check_once && IsAlreadyReviewed()) {
    APP_TRACE("Already shown.");
    if (on_finished) {
      on_finished();
    }
    return;
  }
  if (auto* save = App::Manager::Instance()->Save()) {
    save->Set(kSaveKey, true);
  }
  Engine::Ref<Review> self(this);
  Scene::CommonDialog::Scene::Open(
      "#review_desc",
      [self, on_finished](int idx) {
        // Index 0 is the yes button. If this component is gone when the answer arrives, the flow
        // is skipped and on_finished still runs.
        if (idx == 0 && self) {
          self->ReviewFlow(on_finished).WithToken(self->GetGameObject()->DestroyToken()).Forget();
        } else if (on_finished) {
          on_finished();
        }
      },
      "#review_title", Scene::CommonDialog::Scene::ButtonType::YesNoButton(),
      Scene::CommonDialog::Scene::kDefaultPrefab, true);
}

void Review::OfferAfterClear(std::function<void()> on_finished) {
  const App::User* user = App::Manager::Instance()->User();
  // With a threshold of 3, a play count of 2 finishes at once and 3 asks.
  if (user && user->PlayCount() >= kOfferFromSortie) {
    Show(std::move(on_finished), true);
  } else if (on_finished) {
    on_finished();
  }
}

Engine::Task<> Review::ReviewFlow(std::function<void()> on_finished) {
  // The page opens in a later frame, as a platform's review sheet would.
  co_await Engine::NextFrame();
  // An empty hook counts as a failure, and a failure is only traced: on_finished still runs below.
  if (!onRequestFlow || !onRequestFlow()) {
    APP_TRACE("review flow: the store page could not be opened");
  }
  if (on_finished) {
    on_finished();
  }
}

}  // namespace App::Review
