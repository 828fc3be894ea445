#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/task.h"

namespace App::Ads {

// The consent form: our own dialog asking whether personalised data may be
// used. The answer is kept in the save store under kAnswerKey until the
// settings reset it. Answers arrive in a later frame, on the main thread.
namespace ConsentForm {

enum class Answer : int { None = 0, Allowed = 1, Refused = 2 };
enum class Status { Unknown, Required, NotRequired, Obtained };

struct Error {
  std::string message;
};
struct Parameters {
  bool tag_under_age_of_consent = false;
};

inline constexpr const char* kAnswerKey = "ConsentAnswer";
inline constexpr const char* kControlName = "Consent";  // test control "ConsentFault"

// Whether this run can show the form (false in headless runs unless ads
// were asked for); without a form the stored answer decides.
void SetFormAvailable(bool available);

// The stored answer; Reset forgets it, so the form is shown at the next
// launch.
Answer StoredAnswer();
void Reset();

class Info {
 public:
  // Reads the stored answer. Fails under the test control "fail_init".
  static void Update(const Parameters& parameters,
                     std::function<void(std::optional<Error>)> on_done);
  static bool IsFormAvailable();
  static Status ConsentStatus();
  // Ads may be requested: the user allowed personalised data.
  static bool CanRequestAds();
};

class Form {
 public:
  static void Load(std::function<void(std::shared_ptr<Form>, std::optional<Error>)> on_loaded);
  // Opens the dialog once the screens are idle; `on_dismissed` runs after
  // the answer has been stored.
  void Show(std::function<void(std::optional<Error>)> on_dismissed);
};

}  // namespace ConsentForm

// Runs the consent flow once, when it first becomes active, and ends in one
// status for the whole process. The ad manager and the ranking's sign-in
// wait for it (WaitStatus) before they touch a network.
class ConsentManager : public Engine::Behaviour {
 public:
  enum class GdprStatus : int { NotReady = 0, OK = 1, NG = 2 };

  static GdprStatus Status() { return sStatus; }
  static bool IsReady() { return sStatus != GdprStatus::NotReady; }
  static bool IsOk() { return sStatus == GdprStatus::OK; }
  static const char* StatusName(GdprStatus status);
  // Completes once the status is decided, checking every 100 ms (real time).
  static Engine::Task<> WaitStatus();

 protected:
  void Awake() override;

 private:
  void OnUpdated(std::optional<ConsentForm::Error> error);
  void LoadForm();
  void Decide();
  void Fail(const std::string& step, const ConsentForm::Error& error);

  static GdprStatus sStatus;
  std::shared_ptr<ConsentForm::Form> mForm;
};

}  // namespace App::Ads
