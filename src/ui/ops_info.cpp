/*
 * Shows an operations notice taken from the remote config, with a store button when the app
 * version is too old. OpsInfo::Show waits for the config, picks the message for the current
 * language, puts the update prompt in front if needed, and opens the panel only when there is text
 * to show. The helpers above it handle text lookup, version parsing and replacement, and
 * MessageBalloon is a text box whose visibility doubles as its busy state.
 */
#include "ui/ops_info.h"

#include <charconv>
#include <optional>

#include "core/manager.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "online/remote_config.h"
#include "resources/text_manager.h"
#include "ui/button.h"
#include "ui/text_widgets.h"

namespace App::UI {

namespace {

// `from` must not be empty, as an empty match would never move `begin` forward. Inserted text is
// not searched again, so `to` may contain `from`.
std::string ReplaceAll(const std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  size_t begin = 0;
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, begin)) {
    out.append(s, begin, at - begin);
    out.append(to);
    begin = at + from.size();
  }
  out.append(s, begin, std::string::npos);
  return out;
}

// The application version as a whole number; a version that is not one
// never asks for an update.
std::optional<int> AppVersion() {
  const std::string version = Engine::Application::version();
  int value = 0;
  const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), value);
  // The whole string must be digits of one int: "12" gives 12, while "1.2" stops at the dot and an
  // empty string fails to parse, both giving no version.
  if (error != std::errc() || end != version.data() + version.size()) {
    return std::nullopt;
  }
  return value;
}

std::string Tr(const std::string& key, const std::vector<std::string>& args) {
  auto* hub = Manager::Instance();
  // Without a text manager the arguments are filled into the key itself, so the caller still gets
  // a string.
  return hub && hub->Text() ? hub->Text()->Get(key, args) : Text::Manager::Replace(key, args);
}

}  // namespace

// ---- MessageBalloon --------------------------------------------------------

void MessageBalloon::Show(const std::string& text) {
  if (mText) {
    mText->Setup(text);
  }
  if (mRoot) {
    mRoot->SetActive(true);
  }
}

void MessageBalloon::Release() {
  if (mRoot) {
    mRoot->SetActive(false);
  }
  if (mText) {
    mText->Setup(std::string());
  }
}

bool MessageBalloon::IsBusy() const {
  return mRoot && mRoot->ActiveSelf();
}

const std::string& MessageBalloon::Message() const {
  // Static because the method returns a reference, which must outlive the call.
  static const std::string kEmpty;
  return mText ? mText->Text() : kEmpty;
}

// ---- OpsInfo ---------------------------------------------------------------

void OpsInfo::Awake() {
  if (mPanel) {
    mPanel->SetActive(false);
  }
}

bool OpsInfo::IsShown() const {
  return mPanel && mPanel->ActiveSelf();
}

std::string OpsInfo::LineBreaks(std::string text) {
  // Two spellings of a line break are accepted, a yen sign or a backslash followed by n; each
  // becomes one real newline.
  text = ReplaceAll(std::move(text), "\u00A5n", "\n");
  return ReplaceAll(std::move(text), "\\n", "\n");
}

std::string OpsInfo::StoreUrl() {
  return Tr("common_store_url", {Engine::Application::productName()});
}

Engine::Task<> OpsInfo::Show() {
  Engine::Ref<OpsInfo> self(this);
  // The hub is fetched anew on each check, since it may change while waiting. A missing or
  // disabled config ends the wait at once.
  co_await Engine::WaitWhile([] {
    auto* hub = Manager::Instance();
    DebugUI::RemoteConfig* config = hub ? hub->RemoteConfig() : nullptr;
    return config && config->IsEnable && config->Enabled() && !config->IsReady();
  });
  // The object may have been destroyed during the wait, so no member may be touched before this
  // test.
  if (!self) {
    co_return;
  }

  auto* hub = Manager::Instance();
  const Text::Manager::Lang lang =
      hub && hub->Text() ? hub->Text()->Language() : Text::Manager::Lang::Jp;
  std::string message = LineBreaks(
      DebugUI::RemoteConfig::GetString(std::string("OpsInfo_") + Text::Manager::LangName(lang)));
  const int required = DebugUI::RemoteConfig::GetInt("OpsInfo_AppVer");
  const std::optional<int> current = AppVersion();

  // Version 12 with 13 required is outdated; 13 with 13 is not, and an unreadable version never
  // is.
  const bool outdated = current && *current < required;
  if (outdated) {
    std::string prompt = Tr("opsinfo_go_store", {std::to_string(required)});
    message = message.empty() ? prompt : prompt + "\n\n" + message;
    if (mButton) {
      // The store address is looked up when the button is pressed, not when the notice opens.
      mButton->Setup([] { Engine::Application::OpenURL(StoreUrl()); }, "#opsinfo_store");
    }
  }
  if (mButton) {
    // Runs in both cases, so a button left visible by an earlier call is hidden when no update is
    // needed.
    mButton->GetGameObject()->SetActive(outdated);
  }

  if (!message.empty() && mTutorialText) {
    mTutorialText->Release();
    mTutorialText->Show(message);
    if (mPanel) {
      mPanel->SetActive(true);
    }
  }
}

}  // namespace App::UI
