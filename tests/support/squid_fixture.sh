#!/usr/bin/env bash
# Starts or stops Debian's squid on loopback around a test program (CTest
# fixture): one port that forwards for anyone, one that asks for Basic
# sign-in, and a hosts file that gives the release server's test name
# (releases.tolva.test) an address only the proxy knows, so that a request
# that reaches it by name went through the proxy. It resolves nothing else:
# its resolver is this machine's own loopback, where no DNS server runs.
# The state file's lines: the open port, the sign-in port, the user, the
# password, the proxy's folder.
# Usage: squid_fixture.sh start|stop STATE_FILE
set -euo pipefail
action=$1 state=$2

stop() {
  if [ -f "$state" ]; then
    local dir pid
    dir=$(sed -n 5p "$state")
    pid=$(cat "$dir/squid.pid" 2>/dev/null || true)
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
      [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    rm -rf "$dir" "$state"
  fi
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

case $action in
  start)
    stop
    command -v squid >/dev/null || { echo "squid is not installed (scripts/bootstrap installs it)" >&2; exit 1; }
    dir=$(mktemp -d "${TMPDIR:-/tmp}/tolva-squid.XXXXXX")
    chmod 755 "$dir"
    open_port=$(free_port) signin_port=$(free_port)
    user=tolva-test password=$(openssl rand -hex 12)
    printf '%s:%s\n' "$user" "$(openssl passwd -apr1 "$password")" >"$dir/passwd"
    printf '127.0.0.1 releases.tolva.test\n' >"$dir/hosts"
    owner=()
    # As root, squid runs as its own user, which must be able to write here.
    if [ "$(id -u)" -eq 0 ]; then
      chown proxy:proxy "$dir"
      owner=("cache_effective_user proxy" "cache_effective_group proxy")
    fi
    cat >"$dir/squid.conf" <<CONF
http_port 127.0.0.1:$open_port name=open
http_port 127.0.0.1:$signin_port name=signin
$(printf '%s\n' "${owner[@]}")
pid_filename $dir/squid.pid
cache_log $dir/cache.log
access_log stdio:$dir/access.log
cache deny all
cache_mem 8 MB
coredump_dir $dir
netdb_filename none
hosts_file $dir/hosts
dns_nameservers 127.0.0.1
shutdown_lifetime 0 seconds
auth_param basic program /usr/lib/squid/basic_ncsa_auth $dir/passwd
auth_param basic realm tolva-test
acl open_port myportname open
acl signin_port myportname signin
acl signed_in proxy_auth REQUIRED
http_access allow open_port
http_access allow signin_port signed_in
http_access deny all
CONF
    squid -f "$dir/squid.conf" -k parse >"$dir/parse.log" 2>&1 || { cat "$dir/parse.log" >&2; exit 1; }
    squid -f "$dir/squid.conf" -N -d 1 >>"$dir/cache.log" 2>&1 </dev/null &
    printf '%s\n%s\n%s\n%s\n%s\n' "$open_port" "$signin_port" "$user" "$password" "$dir" >"$state"
    for _ in $(seq 200); do
      if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', int(sys.argv[1])), 1).close()" "$signin_port" 2>/dev/null; then
        exit 0
      fi
      sleep 0.1
    done
    echo "squid did not start:" >&2
    cat "$dir/cache.log" >&2
    exit 1
    ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop STATE_FILE" >&2; exit 2 ;;
esac
