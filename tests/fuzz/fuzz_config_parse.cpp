// Text tables ship as data files and the configuration override is a file
// the user can edit: any text must parse or be refused, never crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "online/remote_config.h"
#include "resources/text_manager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine::Log::SetEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  std::vector<std::string> skipped;
  (void)App::Text::Data::Parse(text, error, &skipped);
  auto values = App::DebugUI::RemoteConfigJsonSource::Parse(text, error, &skipped);
  if (values) {
    (void)App::DebugUI::RejectInvalidConfigValues(*values);
  }
  return 0;
}
