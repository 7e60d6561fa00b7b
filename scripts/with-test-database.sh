#!/usr/bin/env bash
# Runs a command beside a throw-away MariaDB server: a fresh data folder under
# the build tree, listening on loopback only at a free port, no root password
# (the administrator logs in through the server's own socket). The
# CustomBlocks table and its restricted account come from the shipped
# resources/custom_blocks.sql, with a password made for this run. The command
# finds the server through VOXMIRE_TEST_DB_HOST, _PORT, _NAME, _USER and
# _PASSWORD, and the administrator's socket through VOXMIRE_TEST_DB_ADMIN_SOCKET
# (for tests of the set-up script itself). The server is stopped however the command ends; its exit code is
# the command's. A server that cannot be started fails the run.
#
#   scripts/with-test-database.sh ctest -R CustomBlockDatabase
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOXMIRE_BUILD_DIR:-$root/build}
[ "$#" -gt 0 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

for tool in mariadb-install-db mariadb; do
  command -v "$tool" >/dev/null || { echo "test database: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
server=$(command -v mariadbd || echo /usr/sbin/mariadbd)
[ -x "$server" ] || { echo "test database: mariadbd is missing (scripts/install-deps.sh)" >&2; exit 1; }

base=$build/test-database
rm -rf "$base"
mkdir -p "$base"
# Socket paths are limited to about 100 bytes: keep the socket in a short temporary folder.
sockdir=$(mktemp -d /tmp/voxmire-db.XXXXXX)
socket=$sockdir/server.sock

free_port() {
  local port
  for port in $(seq $((33000 + $$ % 2000)) 36000); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return 0; }
  done
  return 1
}

admin=(mariadb --no-defaults --socket="$socket" --user="$(id -un)")
stop_server() {
  if [ -f "$base/server.pid" ]; then
    local pid
    pid=$(cat "$base/server.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$sockdir"
}
trap stop_server EXIT

mariadb-install-db --no-defaults --datadir="$base/data" --user="$(id -un)" --auth-root-authentication-method=socket \
  --skip-test-db >"$base/install.log" 2>&1 || { echo "test database: install failed, see $base/install.log" >&2; exit 1; }

port=$(free_port) || { echo "test database: no free port" >&2; exit 1; }
"$server" --no-defaults --datadir="$base/data" --user="$(id -un)" --socket="$socket" --port="$port" \
  --bind-address=127.0.0.1 --pid-file="$base/server.pid" --log-error="$base/server.log" \
  --innodb-buffer-pool-size=16M --skip-name-resolve >/dev/null 2>&1 &
for _ in $(seq 300); do
  "${admin[@]}" -e 'SELECT 1' >/dev/null 2>&1 && break
  sleep 0.1
done
"${admin[@]}" -e 'SELECT 1' >/dev/null 2>&1 || { echo "test database: server did not start, see $base/server.log" >&2; exit 1; }

password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
"${admin[@]}" -e "CREATE DATABASE voxmire_test"
"${admin[@]}" --abort-source-on-error voxmire_test -e "SET @voxmire_user = 'voxmire_test', @voxmire_host = '127.0.0.1',
  @voxmire_password = '$password'; SOURCE $root/resources/custom_blocks.sql;"

export VOXMIRE_TEST_DB_HOST=127.0.0.1 VOXMIRE_TEST_DB_PORT=$port VOXMIRE_TEST_DB_NAME=voxmire_test \
  VOXMIRE_TEST_DB_USER=voxmire_test VOXMIRE_TEST_DB_PASSWORD=$password VOXMIRE_TEST_DB_ADMIN_SOCKET=$socket
set +e
"$@"
status=$?
set -e
exit "$status"
