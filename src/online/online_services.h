#pragma once

#include <functional>
#include <string>

// What the online services reach of the screens above them: the message
// box and the loading indicator. The application installs both; without
// them a dialog is only logged and the indicator is not drawn.
namespace Online {

struct Services {
  // Opens the common message box (OK button, closes on a touch outside);
  // `on_click` gets the button index.
  std::function<void(const std::string& desc, const std::string& title,
                     std::function<void(int)> on_click)>
      openDialog;
  // Shows or hides the loading indicator with a caption (a text key).
  std::function<void(bool on, const std::string& caption)> showLoading;
};

void InstallServices(Services services);
const Services& GetServices();

}  // namespace Online
