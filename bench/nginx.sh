# Loopback nginx over TLS 1.2 and 1.3, offering HTTP/2, for the benchmarks; sourced.
#   start_nginx RELEASE_DIR CERT_DIR WORK_DIR   sets NGINX_PORT, and NGINX_H1_PORT
#                                               (the same, HTTP/1.1 only)
#     NGINX_ADDRESS (127.0.0.1) is the address it listens on; NGINX_RUN, if set,
#     is a command that nginx runs under (ip netns exec NAME).
#   stop_nginx WORK_DIR
#   nginx_connections WORK_DIR                  distinct TLS connections served
# shellcheck shell=bash

start_nginx() {
  local root=$1 certs=$2 work=$3
  NGINX_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  NGINX_H1_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  mkdir -p "$work"
  cat >"$work/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 1024; }
http {
  log_format connection_log '\$connection \$ssl_session_reused \$request_uri \$status';
  access_log $work/access.log connection_log;
  sendfile on;
  keepalive_requests 100000;
  keepalive_timeout 60s;
  client_body_temp_path $work/tmp;
  proxy_temp_path $work/tmp;
  fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp;
  scgi_temp_path $work/tmp;
  server {
    listen ${NGINX_ADDRESS:-127.0.0.1}:$NGINX_PORT ssl http2;
    listen ${NGINX_ADDRESS:-127.0.0.1}:$NGINX_H1_PORT ssl;
    # nginx's default stops at TLS 1.2, whose handshake costs one more round trip.
    ssl_protocols TLSv1.2 TLSv1.3;
    ssl_certificate $certs/server.pem;
    ssl_certificate_key $certs/server.key;
    ssl_session_cache off;
    ssl_session_tickets off;
    root $root;
  }
}
CONF
  mkdir -p "$work/tmp"
  ${NGINX_RUN:-} nginx -c "$work/nginx.conf" -p "$work"
}

stop_nginx() {
  [ -f "$1/nginx.pid" ] && kill "$(cat "$1/nginx.pid")" 2>/dev/null || true
}

nginx_connections() {
  awk '{print $1}' "$1/access.log" | sort -u | wc -l
}
