#!/usr/bin/env bash
# Runs the ranking server's tests on PostgreSQL: a throwaway cluster of the distribution's
# PostgreSQL (scripts/setup.sh installs it), started by an unprivileged user on a unix socket
# and loopback, and removed again on exit, whatever happens.
# usage: scripts/postgres_test.sh   (after a build in build/, or WT_BUILD_DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${WT_BUILD_DIR:-$root/build}
# shellcheck source=scripts/pg_cluster.sh
. "$root/scripts/pg_cluster.sh"

# fsync off: the cluster is thrown away, and the durability tests run on SQLite.
PG_OPTIONS="-c fsync=off" pg_cluster_start
export WT_TEST_POSTGRES_URL=$PG_URL
echo "postgres_test: PostgreSQL $("$PG_BIN/postgres" --version | awk '{print $3}') on 127.0.0.1:$PG_PORT"
"$build_dir/bin/tests_server" --gtest_filter='*/postgresql' --gtest_brief=1
