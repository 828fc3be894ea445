#!/usr/bin/env bash
# Whole-process comparison on a 10-minute trace (250 samples: one every 3 s plus 50 events):
# N runs of `wingtrace-trace encode` / `decode` against `openssl base64 -A` / `-d -A` on the
# same bytes. The trace tool also parses or prints the JSON lines, so its ratio is an upper
# bound on the codec's share.
# usage: bench/trace_vs_openssl.sh [RUNS] [PATH/TO/wingtrace-trace]   (default 200 runs,
#        build-trace/bin/wingtrace-trace, else build/bin/wingtrace-trace)
set -euo pipefail
if [ -z "${EPOCHREALTIME:-}" ]; then
  echo "needs bash 5 (EPOCHREALTIME)" >&2
  exit 1
fi
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-200}
tool=${2:-}
if [ -z "$tool" ]; then
  for candidate in "$root/build-trace/bin/wingtrace-trace" "$root/build/bin/wingtrace-trace"; do
    if [ -x "$candidate" ]; then
      tool=$candidate
      break
    fi
  done
fi
if [ -z "$tool" ] || [ ! -x "$tool" ]; then
  echo "usage: $0 [RUNS] [PATH/TO/wingtrace-trace] (no built wingtrace-trace found)" >&2
  exit 1
fi
if ! [[ "$runs" =~ ^[0-9]+$ ]] || [ "$runs" -lt 1 ]; then
  echo "usage: $0 [RUNS] [PATH/TO/wingtrace-trace]" >&2
  exit 1
fi
command -v openssl >/dev/null || { echo "openssl not found" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Periodic samples at 0, 3, ..., 597 and 50 events between them, in time order.
awk 'BEGIN {
  n = 0
  for (k = 0; k < 200; k++) { t[n] = 3 * k; f[n] = 0; n++ }
  for (k = 0; k < 50; k++) { t[n] = 11.7 * k + 1.3; f[n] = 2 ^ (k % 5); n++ }
  f[n - 1] = 128
  for (i = 1; i < n; i++) {  # insertion sort by time
    tv = t[i]; fv = f[i]
    for (j = i - 1; j >= 0 && t[j] > tv; j--) { t[j + 1] = t[j]; f[j + 1] = f[j] }
    t[j + 1] = tv; f[j + 1] = fv
  }
  for (i = 0; i < n; i++) {
    printf "{\"pos\":[%.6g,%.6g,%.6g],\"time\":%.6g,\"ry\":%.6g,\"flag\":%d}\n",
      40 * sin(0.05 * t[i]), 3 * sin(0.3 * t[i]), 25 * t[i], t[i], atan2(cos(0.05 * t[i]), 1), f[i]
  }
}' > "$work/samples.jsonl"

"$tool" encode < "$work/samples.jsonl" > "$work/trace.txt"
tr -d '\n' < "$work/trace.txt" | openssl base64 -d -A > "$work/trace.bin"
openssl base64 -A < "$work/trace.bin" > "$work/openssl.txt"
if [ "$(tr -d '\n' < "$work/trace.txt")" != "$(tr -d '\n' < "$work/openssl.txt")" ]; then
  echo "wingtrace-trace and openssl disagree on the text" >&2
  exit 1
fi
echo "trace: $(wc -l < "$work/samples.jsonl") samples, $(wc -c < "$work/trace.bin") bytes," \
  "$(tr -d '\n' < "$work/trace.txt" | wc -c) characters; $runs runs each"

# Microseconds spent in RUNS runs of each of two commands, alternating them so that a change
# in machine load hits both alike. Usage: time_pair INPUT_A "CMD A" INPUT_B "CMD B".
time_pair() {
  local in_a=$1 cmd_a=$2 in_b=$3 cmd_b=$4 t0 t1 t2 sum_a=0 sum_b=0
  for ((i = 0; i < runs; i++)); do
    t0=${EPOCHREALTIME/[.,]/}
    $cmd_a < "$in_a" > /dev/null
    t1=${EPOCHREALTIME/[.,]/}
    $cmd_b < "$in_b" > /dev/null
    t2=${EPOCHREALTIME/[.,]/}
    sum_a=$((sum_a + t1 - t0))
    sum_b=$((sum_b + t2 - t1))
  done
  echo "$sum_a $sum_b"
}

report() {
  local label=$1 ours=$2 theirs=$3
  awk -v l="$label" -v o="$ours" -v t="$theirs" -v n="$runs" 'BEGIN {
    printf "%-7s wingtrace-trace %8.1f us/run   openssl %8.1f us/run   ratio %.2f\n",
      l, o / n, t / n, o / t
  }'
}

read -r enc_ours enc_theirs < <(time_pair "$work/samples.jsonl" "$tool encode" \
  "$work/trace.bin" "openssl base64 -A")
read -r dec_ours dec_theirs < <(time_pair "$work/trace.txt" "$tool decode" \
  "$work/trace.txt" "openssl base64 -d -A")
report encode "$enc_ours" "$enc_theirs"
report decode "$dec_ours" "$dec_theirs"
