#pragma once

#include <string>
#include <vector>

namespace App {

// The records a direct sortie's allies come from: the shipped house pilots, which are what the
// embedded ranking of a fresh install holds. Installs the game manager's record finder and
// fills its ally list with the `best` best records that have a trace, or the listed ids.
// Returns the number of records available.
int InstallSortieAllies(int best, const std::vector<std::string>& ids);

}  // namespace App
