#!/usr/bin/env bash
# Load and fault runs of wingtrace-server on a throwaway PostgreSQL cluster, by hand (not CI):
#   scripts/server_load.sh [SECONDS]
# 1. wrk for SECONDS (default 60): 80 % top-50 listings without traces (as the game lists),
#    20 % whole-record writes, over 10,000 records with flights; pgbench runs the same top-50
#    query on the same database for as long.
# On a shared machine, keep the three apart on their own cores (taskset lists):
#   WT_LOAD_SERVER_CPUS=0-3 WT_LOAD_PG_CPUS=4-7 WT_LOAD_WRK_CPUS=8-9 scripts/server_load.sh
# and, as root, WT_LOAD_NICE=-10 lets them go before other work on those cores (taskset alone
# does not keep other processes off them).
# wrk (and pgbench's client) get 1 thread per wrk core (WT_LOAD_THREADS), 4 connections per
# server core (WT_LOAD_CONNECTIONS); the server gets a request thread per connection and a few
# more (WT_LOAD_SERVER_THREADS) and a PostgreSQL connection per wrk connection (WT_LOAD_POOL:
# a request holds one at a time, so none waits for one). Unpinned: wrk -t2 -c32, 48 threads.
# 2. PostgreSQL stopped for 5 s under writes: answers, /readyz, recovery, acknowledged writes.
# 3. The server killed (SIGKILL) under writes and started again: acknowledged writes.
# Needs wrk and curl (Debian packages) and a build in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${WT_BUILD_DIR:-$root/build}
seconds=${1:-60}
cpu_count() {  # taskset list (0-3,8) -> number of cores; empty -> nothing
  local n=0 part
  for part in ${1//,/ }; do
    if [[ $part == *-* ]]; then n=$((n + ${part#*-} - ${part%-*} + 1)); else n=$((n + 1)); fi
  done
  if [ -n "$1" ]; then echo "$n"; fi
}
server_cpus=${WT_LOAD_SERVER_CPUS:-}
wrk_cpus=${WT_LOAD_WRK_CPUS:-}
launcher() {  # CPUS: the command prefix that runs a process on those cores at WT_LOAD_NICE
  if [ -n "${WT_LOAD_NICE:-}" ]; then echo -n "nice -n $WT_LOAD_NICE "; fi
  if [ -n "$1" ]; then echo -n "taskset -c $1"; fi
}
read -r -a server_pin <<<"$(launcher "$server_cpus")"
read -r -a wrk_pin <<<"$(launcher "$wrk_cpus")"
server_cores=$(cpu_count "$server_cpus")
wrk_cores=$(cpu_count "$wrk_cpus")
wrk_threads=${WT_LOAD_THREADS:-${wrk_cores:-2}}
connections=${WT_LOAD_CONNECTIONS:-$((${server_cores:-8} * 4))}
spare_threads=$([ -n "$server_cores" ] && echo 8 || echo 16)
server_threads=${WT_LOAD_SERVER_THREADS:-$((connections + spare_threads))}
pool=${WT_LOAD_POOL:-$connections}
echo "== server on cores '${server_cpus:-any}' ($server_threads threads, pool $pool, nice ${WT_LOAD_NICE:-0})," \
  "PostgreSQL on '${WT_LOAD_PG_CPUS:-any}', wrk on '${wrk_cpus:-any}' (-t$wrk_threads -c$connections)"
. "$root/scripts/pg_cluster.sh"
PG_LAUNCH=$(launcher "${WT_LOAD_PG_CPUS:-}")
pg_cluster_start
out=$PG_WORK/load
mkdir -p "$out"
psql=("$PG_BIN/psql" -X -q -t -A -h 127.0.0.1 -p "$PG_PORT" -U wingtrace wingtrace_test)

openssl rand -hex 32 > "$out/key"
port=$((20000 + RANDOM % 20000))
server_pid=
start_server() {
  "${server_pin[@]}" "$build_dir/bin/wingtrace-server" --listen "127.0.0.1:$port" --database "$PG_URL" \
    --signing-key-file "$out/key" --rate-address 1000000 --rate-account 1000000 \
    --threads "$server_threads" --pool "$pool" 2>>"$out/server.log" &
  server_pid=$!
  for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && return; sleep 0.1; done
  echo "the server did not start" >&2
  exit 1
}
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; pg_cluster_remove' EXIT INT TERM
start_server

account=$(curl -sf -X POST -H 'Content-Type: application/json' -d '{}' "http://127.0.0.1:$port/v1/accounts")
token=$(curl -sf -X POST -H 'Content-Type: application/json' -d "$account" "http://127.0.0.1:$port/v1/token" |
  sed 's/.*"token":"\([^"]*\)".*/\1/')

# A record with a 60 s flight (21 samples), as the writes and the seeded rows carry.
trace=$(for i in $(seq 0 20); do echo "{\"pos\":[0,20,$((i * 60))],\"time\":$((i * 3)),\"ry\":0,\"flag\":0}"; done |
  "$build_dir/bin/wingtrace-trace" encode)
printf '{"id":"RECORD_ID","name":"Load","score":1,"player_id":1,"mission_id":0,"achieve":0,"date":63900000000000,"cost_lv":1,"vulcan_lv":1,"homing_lv":1,"shield_lv":1,"defeat":3,"good":0,"trace":"%s"}' \
  "$trace" > "$out/record.json"
"${psql[@]}" -v tmpl="$(cat "$out/record.json")" <<'SQL'
INSERT INTO records(tree, id, score, date, name, body, updated_ms)
SELECT 'ranking0', 'seed' || i, (i * 7919) % 100000, 63900000000000 + i, 'Seed',
       replace(replace(:'tmpl', 'RECORD_ID', 'seed' || i), '"score":1,', '"score":' || ((i * 7919) % 100000) || ','), 0
FROM generate_series(1, 10000) AS i;
ANALYZE records;
SQL
# Rows written behind the server's back have no listing form yet: a restart writes them (as after
# an upgrade from a server of the first schema).
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
start_server
grep -h 'listing forms' "$out/server.log" | tail -1 || true
top50="SELECT id, brief, CASE WHEN brief IS NULL THEN body END FROM records WHERE tree = 'ranking0' ORDER BY score DESC, id DESC LIMIT 50"
echo "== plan of the top-50 query"
"${psql[@]}" -c "EXPLAIN $top50"

echo "== wrk, ${seconds} s, 80 % top-50 reads, 20 % writes"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
WT_TOKEN=$token WT_RECORD=$out/record.json "${wrk_pin[@]}" wrk -t"$wrk_threads" -c"$connections" \
  -d"${seconds}s" --timeout 5s \
  -s "$root/scripts/load/mixed.lua" "http://127.0.0.1:$port" | tee "$out/wrk.txt"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== time inside the server by route (its /metrics: answers within each bound, mean)"
curl -s "http://127.0.0.1:$port/metrics" | awk '
  /^wingtrace_request_duration_seconds_bucket\{route="(GET \/v1\/tree\/list|PUT \/v1\/tree\/record)"/ {
    match($0, /route="[^"]*"/); r = substr($0, RSTART + 7, RLENGTH - 8)
    match($0, /le="[^"]*"/); le = substr($0, RSTART + 4, RLENGTH - 5)
    line[r] = line[r] " <=" le ":" $NF }
  /^wingtrace_request_duration_seconds_(sum|count)\{route="(GET \/v1\/tree\/list|PUT \/v1\/tree\/record)"/ {
    match($0, /route="[^"]*"/); r = substr($0, RSTART + 7, RLENGTH - 8)
    if ($0 ~ /_sum/) sum[r] = $NF; else count[r] = $NF }
  END { for (r in line) printf "%s: %d answers, mean %.2f ms;%s\n", r, count[r], 1000 * sum[r] / count[r], line[r] }'
echo "== pgbench, ${seconds} s, the same top-50 query"
echo "$top50;" > "$out/top50.sql"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"${wrk_pin[@]}" "$PG_BIN/pgbench" -n -h 127.0.0.1 -p "$PG_PORT" -U wingtrace -c 8 -j "$wrk_threads" \
  -T "$seconds" -f "$out/top50.sql" wingtrace_test 2>/dev/null | grep -E "latency average|tps" |
  tee "$out/pgbench.txt"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Writers with unique ids: every acknowledged id is checked afterwards.
writers() {  # SECONDS OUTFILE
  python3 - "$port" "$token" "$out/record.json" "$1" "$2" <<'PY'
import http.client, json, sys, threading, time
port, token, record, seconds, out = int(sys.argv[1]), sys.argv[2], open(sys.argv[3]).read(), float(sys.argv[4]), sys.argv[5]
acked, statuses, lock = [], {}, threading.Lock()
def run(w):
    conn, n, end = None, 0, time.time() + seconds
    while time.time() < end:
        n += 1
        rid = "fault%d_%d_%d" % (int(time.time()), w, n)
        try:
            conn = conn or http.client.HTTPConnection("127.0.0.1", port, timeout=5)
            conn.request("PUT", "/v1/tree/ranking1/" + rid, record.replace("RECORD_ID", rid),
                         {"Authorization": "Bearer " + token, "Content-Type": "application/json"})
            response = conn.getresponse()
            response.read()
            status = response.status
        except Exception:
            conn, status = None, "error"
            time.sleep(0.05)
        with lock:
            statuses[status] = statuses.get(status, 0) + 1
            if status == 200:
                acked.append(rid)
threads = [threading.Thread(target=run, args=(w,)) for w in range(4)]
[t.start() for t in threads]; [t.join() for t in threads]
open(out, "w").write("\n".join(acked) + "\n")
print("answers:", json.dumps({str(k): v for k, v in sorted(statuses.items(), key=str)}), "acknowledged:", len(acked))
PY
}
check_acked() {  # FILE
  local present
  present=$({
    echo "CREATE TEMP TABLE acked(id TEXT); COPY acked FROM STDIN;"
    grep . "$1" || true
    echo '\.'
    echo "SELECT count(*) FROM acked JOIN records r ON r.tree = 'ranking1' AND r.id = acked.id;"
  } | "${psql[@]}")
  echo "acknowledged $(grep -c . "$1"), present after: $present"
}

echo "== PostgreSQL stopped for 5 s under writes"
writers 15 "$out/acked1.txt" &
writer=$!
sleep 4
pg_stop
sleep 1
echo "readyz while down: $(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/readyz")"
sleep 4
pg_start
sleep 1
echo "readyz after restart: $(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/readyz")"
wait "$writer"
check_acked "$out/acked1.txt"

echo "== server killed with SIGKILL under writes"
writers 8 "$out/acked2.txt" &
writer=$!
sleep 3
kill -KILL "$server_pid"
wait "$server_pid" 2>/dev/null || true
sleep 1
start_server
wait "$writer"
check_acked "$out/acked2.txt"
grep -c '"level":"error"' "$out/server.log" | sed 's/^/server log error lines: /'
