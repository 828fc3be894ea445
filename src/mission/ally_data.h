#pragma once

#include <string>

namespace Game {

// One ally of a sortie, as chosen and as it flew.
struct AllyData {
  std::string mId;
  int mDefeatNum = 0;  // targets and cores this ally destroyed in the mission
  std::string mName;   // the record's name once the ally flew
  std::string mEnd;    // how its flight ended (AllyEndName), or why no ally flew
};

// The parts of a ranking record an ally is made from.
struct AllyRecord {
  std::string id;
  std::string name;
  int score = 0;
  int player_id = 0;
  int shield_lv = 0;
  int vulcan_lv = 0;
  int homing_lv = 0;
  std::string trace;
  bool trace_left_out = false;  // listed with a flight whose text is read once it is picked
  float trace_time = 0;         // the listed flight's seconds while its text is left out
  int cost_lv = 0;
  int good = 0;    // good marks the owner received
  int defeat = 0;  // the owner's kills in that flight
};

}  // namespace Game
