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
# Three pilots per ship model (24 in all), their names in Latin letters and in katakana. The
# status levels are the pilot's (a spread from beginner to veteran); the score is what the
# sortie earned plus a career total that grows with the pilot's levels, so the house pilots
# spread over the ranking and a player outranks them by playing.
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
# Shield, vulcan and homing levels of the three pilots of each ship: beginner, regular, veteran.
tiers=("1 1 1" "4 5 3" "9 8 10")
careers=(0 24000 61000)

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
    read -r shield vulcan homing <<<"${tiers[$tier]}"
    data="$work/data-$n"
    summary="$("$game" --headless --mute --mission 1 --level 1 --ship "$ship" --autopilot \
      --fixed-dt 0.0166667 --seed "$seed" --data-dir "$data" --trace-out "$work/trace-$n" |
      tail -n 1)"
    score="$(jq -r '.score' <<<"$summary")"
    state="$(jq -r '.state' <<<"$summary")"
    trace="$(tr -d '\n' <"$work/trace-$n")"
    [ -n "$trace" ] || { echo "house_pilots: $id flew no trace" >&2; exit 1; }
    echo "$id ($name, ship $ship, seed $seed): $state, score $score" >&2
    jq -nc --arg id "$id" --arg name "$name" --argjson score "$((score + careers[tier]))" \
      --argjson ship "$ship" --argjson shield "$shield" --argjson vulcan "$vulcan" \
      --argjson homing "$homing" --argjson defeat "$(jq -r '.defeats' <<<"$summary")" \
      --arg trace "$trace" \
      '{id: $id, name: $name, score: $score, player_id: $ship, mission_id: 0, achieve: 0,
        date: 0, cost_lv: $shield, vulcan_lv: $vulcan, homing_lv: $homing, shield_lv: $shield,
        defeat: $defeat, good: 0, trace: $trace}' >>"$records"
    n=$((n + 1))
  done
done

mkdir -p "$(dirname "$out")"
jq -s '.' "$records" >"$out"
echo "house_pilots: wrote $n records to $out" >&2
