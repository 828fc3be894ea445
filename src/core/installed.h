#pragma once

namespace App {

// The one process-wide `T` a folder's services file keeps the hooks in that a folder above it
// installs; default-made (every hook unset) until then.
template <typename T>
T& Installed() {
  static T value;
  return value;
}

}  // namespace App
