#!/usr/bin/env bash
# Runs the ranking server's tests on PostgreSQL: a throwaway cluster of the distribution's
# PostgreSQL (scripts/setup.sh installs it), started by an unprivileged user on a unix socket
# and loopback, and removed again on exit, whatever happens.
# usage: scripts/postgres_test.sh   (after a build in build/, or WT_BUILD_DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${WT_BUILD_DIR:-$root/build}

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$pg_bin" ] || [ ! -x "$pg_bin/initdb" ]; then
  echo "postgres_test: PostgreSQL is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

work=$(mktemp -d /tmp/wt-pg.XXXXXX)
run=()
if [ "$(id -u)" -eq 0 ]; then
  # PostgreSQL refuses to run as root: the package's own system user runs the cluster.
  id postgres >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin postgres
  chown postgres "$work"
  run=(runuser -u postgres --)
fi
port=$((20000 + RANDOM % 20000))
cleanup() {
  "${run[@]}" "$pg_bin/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

"${run[@]}" "$pg_bin/initdb" -D "$work/data" -U wingtrace --auth=trust -E UTF8 --locale=C >/dev/null
# fsync off: the cluster is thrown away, and the durability tests run on SQLite.
"${run[@]}" "$pg_bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 30 \
  -o "-k $work -h 127.0.0.1 -p $port -c fsync=off -c max_connections=50" start >/dev/null
"${run[@]}" "$pg_bin/createdb" -h "$work" -p "$port" -U wingtrace wingtrace_test

export WT_TEST_POSTGRES_URL="postgresql://wingtrace@127.0.0.1:$port/wingtrace_test"
echo "postgres_test: PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}') on 127.0.0.1:$port"
"$build_dir/bin/tests_server" --gtest_filter='*/postgresql' --gtest_brief=1
