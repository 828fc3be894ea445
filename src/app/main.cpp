/*
 * Turns the command line into an exit status: 2 with the error and usage on stderr when parsing
 * fails, 0 after printing help, otherwise whatever the game run returns.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/game.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = App::CommandLine::Parse(args, error);
  if (!options) {
    std::fprintf(stderr, "wingtrace: %s\n%s", error.c_str(), App::CommandLine::Usage().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(App::CommandLine::Usage().c_str(), stdout);
    return 0;
  }
  App::Game game(std::move(*options));
  return game.Run();
}
