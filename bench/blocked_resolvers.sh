#!/usr/bin/env bash
# The cost of DNS-over-HTTPS lookups when the public resolvers are blocked:
# the test server's port that never accepts stands in for both.
#   bench/blocked_resolvers.sh [BUILD_DIR]   (default build/native)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
cd "$TOLVA_ROOT"
build=${1:-build/native}
cmake --build "$build" --target blocked_resolvers >/dev/null
state=$(mktemp)
trap 'bash tests/support/test_server_fixture.sh stop "$state" build/test-certs' EXIT
bash tests/support/test_server_fixture.sh start "$state" build/test-certs
"$build/bench/blocked_resolvers" "$(sed -n 3p "$state")" 3
