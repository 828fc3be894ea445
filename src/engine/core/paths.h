#pragma once

#include <filesystem>

namespace Engine {

// Where the game keeps its files: --data-dir, else $XDG_DATA_HOME/wingtrace,
// else ~/.local/share/wingtrace. Created on first use.
class Paths {
 public:
  static void SetDataDirectory(std::filesystem::path dir);
  static const std::filesystem::path& DataDirectory();
};

}  // namespace Engine
