# Sourced by the scripts that need a throwaway PostgreSQL cluster of the distribution's
# PostgreSQL: pg_cluster_start sets PG_URL (database wingtrace_test on loopback) and registers
# its removal on exit; pg_stop / pg_start stop and start it again (fault runs). PG_LAUNCH (a
# command prefix such as "taskset -c 4-7") starts the cluster's processes under it.
pg_cluster_start() {
  PG_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -z "$PG_BIN" ] || [ ! -x "$PG_BIN/initdb" ]; then
    echo "PostgreSQL is not installed (scripts/setup.sh installs it)" >&2
    return 1
  fi
  PG_WORK=$(mktemp -d /tmp/wt-pg.XXXXXX)
  PG_RUN=()
  if [ "$(id -u)" -eq 0 ]; then
    # PostgreSQL refuses to run as root: the package's own system user runs the cluster.
    id postgres >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin postgres
    chown postgres "$PG_WORK"
    PG_RUN=(runuser -u postgres --)
  fi
  PG_PORT=$((20000 + RANDOM % 20000))
  trap pg_cluster_remove EXIT INT TERM
  "${PG_RUN[@]}" "$PG_BIN/initdb" -D "$PG_WORK/data" -U wingtrace --auth=trust -E UTF8 --locale=C >/dev/null
  pg_start
  "${PG_RUN[@]}" "$PG_BIN/createdb" -h "$PG_WORK" -p "$PG_PORT" -U wingtrace wingtrace_test
  PG_URL="postgresql://wingtrace@127.0.0.1:$PG_PORT/wingtrace_test"
}

pg_start() {
  local launch
  read -r -a launch <<<"${PG_LAUNCH:-}"
  "${launch[@]}" "${PG_RUN[@]}" "$PG_BIN/pg_ctl" -D "$PG_WORK/data" -l "$PG_WORK/server.log" -w -t 30 \
    -o "-k $PG_WORK -h 127.0.0.1 -p $PG_PORT -c max_connections=100 ${PG_OPTIONS:-}" start >/dev/null
}

pg_stop() {
  "${PG_RUN[@]}" "$PG_BIN/pg_ctl" -D "$PG_WORK/data" -m fast -w stop >/dev/null 2>&1 || true
}

pg_cluster_remove() {
  pg_stop
  rm -rf "$PG_WORK"
}
