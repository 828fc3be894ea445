/*
 * Obtains the player's answer on ads, keeps it in the save and turns it into the status that ad
 * requests wait for. Awake starts a chain of callbacks: Info::Update, OnUpdated, LoadForm,
 * Form::Show if no answer is stored, then LoadForm again and Decide. An error on the way goes to
 * Fail instead. The static sStatus stays NotReady until Decide or Fail sets it, so a path that
 * reached neither would leave the requests waiting.
 */
#include "ads/consent.h"

#include "ads/network_controls.h"
#include "core/manager.h"
#include "core/util.h"
#include "engine/core/log.h"
#include "persistence/save_manager.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"

namespace App::Ads {

namespace ConsentForm {

namespace {

bool sFormAvailable = true;

// Delivers a callback on a later frame, so the caller has returned before it runs. fn is taken by
// value because the coroutine outlives the caller's arguments.
Engine::Task<> Later(std::function<void()> fn) {
  co_await Engine::NextFrame();
  fn();
}

Save::Manager* SaveStore() {
  auto* hub = App::Manager::Instance();
  return hub ? hub->Save() : nullptr;
}

NetworkControls Controls() {
  return NetworkControls::Read(kControlName);
}

Engine::Task<> ShowWhenIdle(std::function<void(std::optional<Error>)> on_dismissed) {
  // The form goes over the first screen, not under it.
  co_await Engine::WaitUntil([] {
    auto* hub = App::Manager::Instance();
    auto* scenes = hub ? hub->Scene() : nullptr;
    return scenes && !scenes->IsBusy() && scenes->GetCurrentScene(Scene::Layer::Scenes);
  });
  Scene::CommonDialog::Scene::ButtonType buttons;
  buttons.mDatas = {{"#consent_allow"}, {"#consent_refuse"}};
  buttons.mBackIndex = -1;  // an answer is needed
  buttons.mSelectedIndex = 0;
  Scene::CommonDialog::Scene::Open(
      "#consent_desc",
      [on_dismissed](int idx) {
        if (auto* save = SaveStore()) {
          // Stored before on_dismissed, because LoadForm then reads the status again; without a
          // stored answer it would show the form once more. Index 0 is the allow button, and any
          // other index counts as a refusal.
          save->Set(kAnswerKey, static_cast<int>(idx == 0 ? Answer::Allowed : Answer::Refused));
        }
        if (on_dismissed) {
          on_dismissed(std::nullopt);
        }
      },
      "#consent_title", buttons, Scene::CommonDialog::Scene::kDefaultPrefab, false);
}

}  // namespace

void SetFormAvailable(bool available) {
  sFormAvailable = available;
}

Answer StoredAnswer() {
  auto* save = SaveStore();
  if (!save || !save->HasKey(kAnswerKey)) {
    return Answer::None;
  }
  const int value = save->GetInt(kAnswerKey, 0);
  // An unknown number counts as no answer, which makes ConsentStatus report Required.
  return value == 1 ? Answer::Allowed : value == 2 ? Answer::Refused : Answer::None;
}

// sStatus is left as it is, so ads in the running session go on as before.
void Reset() {
  if (auto* save = SaveStore()) {
    save->Delete(kAnswerKey);
  }
}

void Info::Update(const Parameters& parameters, std::function<void(std::optional<Error>)> on_done) {
  (void)parameters;
  std::optional<Error> error;
  if (Controls().fail_init) {
    error = Error{"consent information unavailable (test control)"};
  } else if (!SaveStore()) {
    // Without a save the answer could not be kept, and LoadForm would show the form again after
    // each answer.
    error = Error{"no save store"};
  }
  Later([error, on_done = std::move(on_done)] { on_done(error); }).Forget();
}

bool Info::IsFormAvailable() {
  return sFormAvailable;
}

// A refusal is Obtained too, so the form is not shown again; CanRequestAds tells the two answers
// apart.
Status Info::ConsentStatus() {
  return StoredAnswer() == Answer::None ? Status::Required : Status::Obtained;
}

bool Info::CanRequestAds() {
  return StoredAnswer() == Answer::Allowed;
}

void Form::Load(std::function<void(std::shared_ptr<Form>, std::optional<Error>)> on_loaded) {
  std::shared_ptr<Form> form;
  std::optional<Error> error;
  if (Controls().fail_load) {
    error = Error{"the form could not be loaded (test control)"};
  } else {
    form = std::make_shared<Form>();
  }
  Later([form, error, on_loaded = std::move(on_loaded)] { on_loaded(form, error); }).Forget();
}

void Form::Show(std::function<void(std::optional<Error>)> on_dismissed) {
  // On this path nothing is stored, so the answer stays missing and ConsentStatus remains
  // Required.
  if (Controls().fail_show) {
    Later([on_dismissed = std::move(on_dismissed)] {
      on_dismissed(Error{"the form could not be shown (test control)"});
    }).Forget();
    return;
  }
  ShowWhenIdle(std::move(on_dismissed)).Forget();
}

}  // namespace ConsentForm

// ---- ConsentManager -------------------------------------------------------------

ConsentManager::GdprStatus ConsentManager::sStatus = ConsentManager::GdprStatus::NotReady;

const char* ConsentManager::StatusName(GdprStatus status) {
  switch (status) {
    case GdprStatus::NotReady:
      return "NotReady";
    case GdprStatus::OK:
      return "OK";
    case GdprStatus::NG:
      return "NG";
  }
  return "?";
}

Engine::Task<> ConsentManager::WaitStatus() {
  while (!IsReady()) {
    // Realtime, so a stopped game clock does not hold up the wait. A refusal also ends it, hence
    // the IsOk test in ShowTask.
    co_await Engine::DelayMs(100, Engine::TimeKind::Realtime);
  }
}

void ConsentManager::Awake() {
  // Static, so the value from an earlier instance would otherwise still be there.
  sStatus = GdprStatus::NotReady;
  Engine::Ref<ConsentManager> self(this);
  ConsentForm::Info::Update(ConsentForm::Parameters{},
                            [self](std::optional<ConsentForm::Error> error) {
                              if (self) {
                                self->OnUpdated(std::move(error));
                              }
                            });
}

void ConsentManager::Fail(const std::string& step, const ConsentForm::Error& error) {
  Engine::Log::Error("consent: " + step + ": " + error.message);
  sStatus = GdprStatus::NG;
}

void ConsentManager::OnUpdated(std::optional<ConsentForm::Error> error) {
  if (error) {
    Fail("update", *error);
    return;
  }
  const bool available = ConsentForm::Info::IsFormAvailable();
  APP_TRACE(std::string("IsConsentFormAvailable:") + (available ? "True" : "False") + " Status:" +
            (ConsentForm::Info::ConsentStatus() == ConsentForm::Status::Required ? "Required"
                                                                                 : "Obtained"));
  // Without a form the stored answer alone decides, and no answer means NG.
  if (available) {
    LoadForm();
  } else {
    Decide();
  }
}

void ConsentManager::LoadForm() {
  Engine::Ref<ConsentManager> self(this);
  ConsentForm::Form::Load(
      [self](std::shared_ptr<ConsentForm::Form> form, std::optional<ConsentForm::Error> error) {
        if (!self) {
          return;
        }
        if (error || !form) {
          self->Fail("load", error.value_or(ConsentForm::Error{"no form"}));
          return;
        }
        self->mForm = form;
        // An answer from an earlier launch goes straight to Decide without a dialog.
        if (ConsentForm::Info::ConsentStatus() != ConsentForm::Status::Required) {
          self->Decide();
          return;
        }
        form->Show([self](std::optional<ConsentForm::Error> dismissed_error) {
          if (!self) {
            return;
          }
          if (dismissed_error) {
            self->Fail("show", *dismissed_error);
            return;
          }
          self->LoadForm();  // normally finds consent no longer required
        });
      });
}

// Only a stored Allowed gives OK; a refusal and a missing answer both give NG.
void ConsentManager::Decide() {
  sStatus = ConsentForm::Info::CanRequestAds() ? GdprStatus::OK : GdprStatus::NG;
  APP_TRACE(std::string("GdprStatus:") + StatusName(sStatus));
}

}  // namespace App::Ads
