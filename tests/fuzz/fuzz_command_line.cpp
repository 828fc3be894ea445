// Lines typed into the debug console (and by input scripts) are outside
// input: any text must run or be refused with a reason, never crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/app_root.h"
#include "debug/command.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace {

// Never destroyed: libFuzzer ends the process with exit(), and a world torn down by the exit
// handlers would run its objects' OnDestroy after other statics they touch are gone.
Engine::World* gWorld = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine::Log::SetEnabled(false);
  gWorld = new Engine::World();
  App::BuildAppRoot(App::AppRootOptions{});
  App::Command::AddCmd("Flag", {}, false);
  App::Command::AddCmd("Count", {}, -1);
  App::Command::SetRange("Count", -1, 4);
  App::Command::AddCmd("Ratio", {}, 0.5f);
  App::Command::AddCmd("Name", {}, std::optional<std::string>("x"));
  App::Command::AddCmd("Act", [](const App::Command::Value& v) {
    (void)v.GetInt("n");
    (void)v.GetBool("");
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const App::Command::Line parsed = App::Command::ParseLine(line);
  const std::string message = App::Command::RunLine(line);
  // A line runs exactly when it parses without an error.
  if (!parsed.mCmd.empty() && parsed.mError.empty() && message.rfind("[", 0) != 0) {
    __builtin_trap();
  }
  (void)App::Command::List(line);
  return 0;
}
