#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace App {

// The game's command line. Parse fails with a message for unknown options
// and bad values.
struct CommandLine {
  // Window sizes accepted by --window, per side (the offscreen renderer's
  // buffers grow with the area: 4096x4096 needs about 200 MB).
  static constexpr int kMinWindowSide = 64;
  static constexpr int kMaxWindowSide = 4096;
  static constexpr int kMaxAllies = 8;
  static constexpr int kMinFrameCap = 10;
  static constexpr int kMaxFrameCap = 1000;

  bool help = false;
  bool headless = false;
  std::optional<int> frames;
  std::string screenshot;
  std::optional<double> fixed_dt;
  std::optional<uint32_t> seed;
  std::string data_dir;
  std::string lang;  // "jp" or "us"
  int window_width = 540;
  int window_height = 960;
  bool mute = false;
  std::string record_audio;  // WAV file the mix is written to
  bool trace = false;        // development traces and engine log on
  bool debug = false;        // the debug console and overlay keys
  std::string input_script;
  std::optional<int> mission;
  std::optional<int> level;
  std::optional<int> ship;
  // With --ship: that ship's Cost, Shield, Beam and Homing levels, stored before the sortie.
  std::optional<std::array<int, 4>> ship_levels;
  bool autopilot = false;
  bool summary = false;  // print the sortie's summary at its end (always with the autopilot)
  // Sorties the autopilot plays through the screens when no sortie is started directly.
  std::optional<int> sorties;
  std::string db;
  bool ads = false;                   // ad networks and the consent form in a headless run
  std::string consent;                // "allow" or "refuse": stored as the consent answer
  std::string ad_feed;                // the placement network's feed (file path or http:// address)
  std::vector<std::string> commands;  // debug commands run once the title is up
  // Allies of a direct sortie: the N best records with a trace, or these record ids.
  int allies_best = 0;
  std::vector<std::string> allies_ids;
  std::string trace_out;  // the user's trace text is written here at the sortie's end
  // This run's picture, instead of the stored settings (nothing is stored).
  std::optional<int> msaa;  // samples per pixel, 1 = off
  std::optional<bool> vsync;
  std::optional<int> frame_cap;  // frames per second at most, 0 = none

  static std::optional<CommandLine> Parse(const std::vector<std::string>& args, std::string& error);
  static std::string Usage();
};

}  // namespace App
