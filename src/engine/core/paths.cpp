/*
 * Resolves the directory for the game's files and tries to create it on each request; a directory
 * set beforehand takes the place of the environment lookup.
 */
#include "engine/core/paths.h"

#include <cstdlib>
#include <system_error>

#include "engine/core/log.h"

namespace Engine {
namespace {

std::filesystem::path& Stored() {
  static std::filesystem::path dir;
  return dir;
}

std::filesystem::path DefaultDirectory() {
  // A relative value is passed over in favour of HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    return std::filesystem::path(xdg) / "wingtrace";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local/share/wingtrace";
  }
  return std::filesystem::temp_directory_path() / "wingtrace";
}

}  // namespace

void Paths::SetDataDirectory(std::filesystem::path dir) {
  Stored() = std::move(dir);
}

const std::filesystem::path& Paths::DataDirectory() {
  if (Stored().empty()) {
    Stored() = DefaultDirectory();
  }
  // With the error code, a filesystem failure is logged instead of thrown, and the path is
  // returned anyway.
  std::error_code ec;
  std::filesystem::create_directories(Stored(), ec);
  if (ec) {
    Log::Warning("cannot create the data directory " + Stored().string() + ": " + ec.message());
  }
  return Stored();
}

}  // namespace Engine
