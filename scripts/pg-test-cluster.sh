#!/usr/bin/env bash
# A throw-away PostgreSQL cluster on a free loopback port, for the tests and the benchmarks.
#   pg-test-cluster.sh start DIR   initialises and starts a cluster in DIR and writes DIR/env
#                                  (WARV_TEST_PG_* variables) for the test run to source
#   pg-test-cluster.sh stop DIR    stops it and removes DIR
# PostgreSQL refuses to run as root, so as root the server runs as the "postgres" system user.
set -euo pipefail

cmd=${1:?start|stop}
dir=${2:?directory}

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bindir/initdb" ] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

free_port() {
  local port
  for port in $(seq 55432 55532); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

case "$cmd" in
start)
  rm -rf "$dir"
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$dir"; fi
  chmod 700 "$dir"
  port=$(free_port) || { echo "no free port" >&2; exit 1; }
  password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
  as_server_user "$bindir/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C.UTF-8 \
    --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  # Durability is not what these tests measure: skip the syncs so the suite runs fast.
  as_server_user "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
    start >/dev/null
  # Dropping a test database WITH (FORCE) must also end an autovacuum worker busy in it, which
  # needs pg_signal_backend.
  as_server_user "$bindir/psql" -h "$dir" -p "$port" -U postgres -d postgres -q -v ON_ERROR_STOP=1 \
    -c "CREATE ROLE warv_test LOGIN CREATEDB PASSWORD '$password'" \
    -c "GRANT pg_signal_backend TO warv_test" >/dev/null
  cat >"$dir/env" <<ENV
export WARV_TEST_PG_HOST=127.0.0.1
export WARV_TEST_PG_PORT=$port
export WARV_TEST_PG_USER=warv_test
export WARV_TEST_PG_PASSWORD=$password
export WARV_TEST_PG_BINDIR=$bindir
ENV
  chmod 644 "$dir/env"
  echo "PostgreSQL test cluster on 127.0.0.1:$port ($dir)"
  ;;
stop)
  if [ -d "$dir/data" ]; then
    as_server_user "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
