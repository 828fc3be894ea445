#!/usr/bin/env bash
# Writes assets/Ranking/house_pilots.json: the ranking records a fresh install flies beside.
#
# Every record's trace is a real sortie of mission 1, level 1, flown by the headless autopilot
# with the record's ship model and its own seed. Rerun this whenever the courses of mission 1,
# the flight model or the autopilot change, and check the asset in: the build does not fly
# sorties.
#
#   scripts/house_pilots.sh [BUILD_DIR]     (default: build)
#
# Three pilots per ship model (24 in all), their names in Latin letters and in katakana. Each
# flies its sortie with its own status levels from the ship's table (assets/PlayerData.json):
# a beginner at the ship's initial levels, a regular a quarter of the way to its maximum, a
# veteran three quarters of the way. An ally costs its four levels in the briefing, so a fresh
# ship fits three beginners or a regular and a beginner, and each Cost level opens more: a
# veteran (16 to 24) fits alone from the second, beside another pilot from the third. The score is what the sortie earned plus a career total that grows with the tier, so
# the house pilots spread over the ranking and a player outranks them by playing.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
game="$build/bin/wingtrace"
out="$root/assets/Ranking/house_pilots.json"
[ -x "$game" ] || { echo "house_pilots: build the game first ($game)" >&2; exit 1; }
command -v jq >/dev/null || { echo "house_pilots: needs jq" >&2; exit 1; }

names=(Bakemi カサーミ Tovaru ミナート Lisena ソラーヤ Moriko ハヤーテ Daxiro ツバーサ
       Fenula ヒカーリ Garoto ユキーネ Hirune アオーバ Jovani リクート Kelipo ナギーサ
       Nuvesa コハール Pirato セナーリ)
players="$root/assets/PlayerData.json"
careers=(0 400000 1000000)
# The Cost, Shield, Beam and Homing levels of tier 0 (beginner), 1 (regular) or 2 (veteran).
quarters=(0 1 3)
levels_of() {
  jq -r --argjson s "$1" --argjson q "${quarters[$2]}" '.ships[$s] as $p | [range(4)] | map(
      $p.initial_levels[.] + (($p.max_levels[.] - $p.initial_levels[.]) * $q / 4 | floor))
      | map(tostring) | join(" ")' "$players"
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
records="$work/records.jsonl"
: >"$records"

n=0
for ship in 0 1 2 3 4 5 6 7; do
  for tier in 0 1 2; do
    id="$(printf 'house-%02d' $((n + 1)))"
    name="${names[$n]}"
    seed=$((1009 + 37 * n))
    read -r cost shield vulcan homing <<<"$(levels_of "$ship" "$tier")"
    data="$work/data-$n"
    summary="$("$game" --headless --mute --mission 1 --level 1 --ship "$ship" --autopilot \
      --ship-levels "$cost,$shield,$vulcan,$homing" \
      --fixed-dt 0.0166667 --seed "$seed" --data-dir "$data" --trace-out "$work/trace-$n" |
      tail -n 1)"
    score="$(jq -r '.score' <<<"$summary")"
    state="$(jq -r '.state' <<<"$summary")"
    trace="$(tr -d '\n' <"$work/trace-$n")"
    [ -n "$trace" ] || { echo "house_pilots: $id flew no trace" >&2; exit 1; }
    echo "$id ($name, ship $ship, levels $cost $shield $vulcan $homing, seed $seed): $state, score $score" >&2
    jq -nc --arg id "$id" --arg name "$name" --argjson score "$((score + careers[tier]))" \
      --argjson ship "$ship" --argjson cost "$cost" --argjson shield "$shield" --argjson vulcan "$vulcan" \
      --argjson homing "$homing" --argjson defeat "$(jq -r '.defeats' <<<"$summary")" \
      --arg trace "$trace" \
      '{id: $id, name: $name, score: $score, player_id: $ship, mission_id: 0, achieve: 0,
        date: 0, cost_lv: $cost, vulcan_lv: $vulcan, homing_lv: $homing, shield_lv: $shield,
        defeat: $defeat, good: 0, trace: $trace}' >>"$records"
    n=$((n + 1))
  done
done

mkdir -p "$(dirname "$out")"
jq -s '.' "$records" >"$out"
echo "house_pilots: wrote $n records to $out" >&2
