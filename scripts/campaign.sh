#!/usr/bin/env bash
# Measures the campaign balance of mission 1 with seeded headless autopilot sorties.
#
#   scripts/campaign.sh table [-s SEEDS] [-l LEVELS] [-u LEVEL_UPS] [-p SHIP] [-j JOBS]
#       every seed x level x ship strength as a direct sortie; per level and strength:
#       clears, time left (mean and lowest of the clears), targets left (mean of the losses)
#   scripts/campaign.sh chain [-s SEEDS] [-n SORTIES] [-e SORTIES_PER_LEVEL_UP] [-p SHIP] [-j JOBS]
#       one campaign per seed from level 1 with direct sorties: a clear opens the next level,
#       the ship gains one level-up every E sorties (the first before sortie 1); per level:
#       sorties flown there, clears, time left of the clearing sortie
#   scripts/campaign.sh loop [-s SEEDS] [-n SORTIES] [-j JOBS]
#       `--autopilot --sorties N` through the screens from a fresh data directory per seed (a
#       player's level-ups, allies and ad locks); the same per-level table, and each seed's
#       ship levels at its last sortie
#
# A strength is a number of level-ups from the ship's initial levels (each one raises the
# lowest status below its maximum, the first of equals in the order Cost, Shield, Beam,
# Homing) or four levels "C,S,B,H". Defaults: seeds "1 2 3 4 5 6", levels 1 to 10, level-ups
# "0 5 10 15 20", ship 0, 60 sorties, one level-up per sortie, 3 jobs (the machine is shared:
# at most 3).
# Environment: BUILD (default build).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
game="$root/${BUILD:-build}/bin/wingtrace"
[ -x "$game" ] || { echo "campaign: build the game first ($game)" >&2; exit 1; }
command -v jq >/dev/null || { echo "campaign: needs jq" >&2; exit 1; }

mode="${1:-}"
[ -n "$mode" ] && shift
seeds="1 2 3 4 5 6"
levels="1 2 3 4 5 6 7 8 9 10"
ups="0 5 10 15 20"
ship=0
sorties=60
every=1
jobs=3
while getopts "s:l:u:p:n:e:j:" opt; do
  case "$opt" in
    s) seeds="$OPTARG" ;;
    l) levels="$OPTARG" ;;
    u) ups="$OPTARG" ;;
    p) ship="$OPTARG" ;;
    n) sorties="$OPTARG" ;;
    e) every="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    *) sed -n '2,21p' "$0" >&2; exit 2 ;;
  esac
done
if [ "$jobs" -lt 1 ] || [ "$jobs" -gt 3 ]; then
  echo "campaign: -j 1 to 3" >&2
  exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export game work

# The ship's levels "C,S,B,H" after N level-ups (or the levels themselves).
strength() {
  case "$1" in
    *,*) echo "$1"; return ;;
  esac
  jq -r --argjson ship "$ship" --argjson n "$1" '
    .ships[$ship] as $s
    | reduce range($n) as $_ ($s.initial_levels;
        . as $lv
        | [0, 1, 2, 3] | map(select($lv[.] < $s.max_levels[.]))
        | if length == 0 then $lv
          else (min_by($lv[.])) as $i | $lv | .[$i] += 1 end)
    | map(tostring) | join(",")' "$root/assets/PlayerData.json"
}

# One direct sortie: prints "state time_left targets_left".
sortie() {
  local level="$1" levels="$2" seed="$3" dir
  dir="$(mktemp -d -p "$work")"
  "$game" --headless --mute --autopilot --fixed-dt 0.0166667 --mission 1 --level "$level" \
    --ship "$ship" --ship-levels "$levels" --seed "$seed" --data-dir "$dir" 2>/dev/null |
    tail -n 1 | jq -r '"\(.state) \(.time_left) \(.targets_left)"'
  rm -rf "$dir"
}
export -f sortie
export ship

# Mean and lowest time left of the clears, mean targets left of the losses, from lines
# "state time_left targets_left" on stdin.
summarise() {
  awk '{ n++ } $1 == "Clear" { c++; t += $2; if (lo == "" || $2 < lo) lo = $2; next }
       { f++; left += $3 }
       END { printf "%d/%d  %6s  %6s  %5s\n", c, n,
               c ? sprintf("%.1f", t / c) : "-", c ? sprintf("%.1f", lo) : "-",
               f ? sprintf("%.1f", left / f) : "-" }'
}

table() {
  local list="$work/jobs"
  : >"$list"
  for u in $ups; do
    local lv
    lv="$(strength "$u")"
    for level in $levels; do
      for seed in $seeds; do
        echo "$level $u $lv $seed" >>"$list"
      done
    done
  done
  # shellcheck disable=SC2016
  xargs -P "$jobs" -L 1 bash -c 'echo "$0 $1 $3 $(sortie "$0" "$2" "$3")"' <"$list" \
    >"$work/results"
  printf "%-5s %-4s %-9s %-6s %6s  %6s  %5s\n" level ups levels clears t_mean t_low tgt_l
  for u in $ups; do
    for level in $levels; do
      printf "%-5s %-4s %-9s " "$level" "$u" "$(strength "$u")"
      awk -v l="$level" -v u="$u" '$1 == l && $2 == u { print $4, $5, $6 }' "$work/results" |
        summarise
    done
  done
}

# One campaign of direct sorties for a seed: prints "sortie level state time_left targets_left".
campaign() {
  local seed="$1" level=1 k lv
  for ((k = 1; k <= sorties; k++)); do
    lv="$(strength $(((k + every - 1) / every)))"
    read -r state left tgt <<<"$(sortie "$level" "$lv" $((seed * 1000 + k)))"
    echo "$k $level $state $left $tgt"
    if [ "$state" = "Clear" ]; then
      [ "$level" -eq 10 ] && break
      level=$((level + 1))
    fi
  done
}
export -f campaign strength
export sorties every root

# Per level, from lines "seed sortie level state time_left targets_left" on stdin: campaigns
# that reached it, sorties flown there (mean over those), clears, time left of the clears (mean,
# lowest) and the sortie of the clear (mean).
level_table() {
  awk -v seeds="$(wc -w <<<"$seeds")" '
    { if (!(($1, $3) in seen)) { seen[$1, $3] = 1; r[$3]++ }
      s[$3]++
      if ($4 == "Clear") { c[$3]++; t[$3] += $5; at[$3] += $2
                           if (!($3 in lo) || $5 < lo[$3]) lo[$3] = $5 } }
    END {
      printf "%-5s %-7s %-7s %-6s %-6s %-6s %-6s\n", "level", "reached", "sorties", "clears",
             "t_mean", "t_low", "at"
      for (l = 1; l <= 10; l++) {
        if (!(l in s)) continue
        printf "%-5d %-7s %-7.1f %-6s %-6s %-6s %-6s\n", l, r[l] "/" seeds, s[l] / r[l], c[l] + 0,
               c[l] ? sprintf("%.1f", t[l] / c[l]) : "-", c[l] ? sprintf("%.1f", lo[l]) : "-",
               c[l] ? sprintf("%.1f", at[l] / c[l]) : "-"
      }
    }'
}

chain() {
  # shellcheck disable=SC2086
  printf "%s\n" $seeds | xargs -P "$jobs" -I{} bash -c 'campaign {} | sed "s/^/{} /"' \
    >"$work/results"
  level_table <"$work/results"
}

# One run of the screens' loop per seed, each from a fresh data directory; per level as in
# the chain, then each seed's last sortie and its ship levels.
loop() {
  # shellcheck disable=SC2016,SC2086
  printf "%s\n" $seeds | xargs -P "$jobs" -I{} bash -c '
    dir="$(mktemp -d -p "$work")"
    "$game" --headless --mute --autopilot --sorties "$sorties" --fixed-dt 0.0166667 \
      --seed {} --data-dir "$dir" 2>/dev/null |
      jq -rR --arg seed {} "fromjson? | select(.sortie != null) |
        \"\(\$seed) \(.sortie) \(.level) \(.state) \(.time_left) \(.targets_left) \(.ship_levels | map(tostring) | join(\",\"))\""
    rm -rf "$dir"' >"$work/results"
  # The campaign ends at the first clear of level 10; later sorties replay it.
  awk '!done[$1] { print } $3 == 10 && $4 == "Clear" { done[$1] = 1 }' "$work/results" |
    level_table
  awk '{ last[$1] = $0 } END { for (s in last) { split(last[s], f, " ")
         printf "seed %s: %d sorties, last at level %d (%s), ship levels %s\n", s, f[2], f[3], f[4], f[7] } }' \
    "$work/results" | sort -n -k2
}

case "$mode" in
  table) table ;;
  chain) chain ;;
  loop) loop ;;
  *) sed -n '2,21p' "$0" >&2; exit 2 ;;
esac
