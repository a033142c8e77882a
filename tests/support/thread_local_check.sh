#!/usr/bin/env bash
# No thread_local is declared except through TOLVA_THREAD_LOCAL, whose
# static_assert refuses a type with a destructor (src/os/thread_storage.hpp
# says why). Lists every other declaration in the project's sources.
#   thread_local_check.sh SOURCE_ROOT
set -euo pipefail
cd "$1"
# The keyword outside a line comment.
found=$(grep -rnP --include='*.cpp' --include='*.hpp' --include='*.h' --include='*.c' '^(?:(?!//).)*\bthread_local\b' \
          src tests tools bench fuzz | grep -v '^src/os/thread_storage.hpp:' || true)
if [ -n "$found" ]; then
  echo "thread_local declared without TOLVA_THREAD_LOCAL:" >&2
  echo "$found" >&2
  exit 1
fi
echo "every thread_local goes through TOLVA_THREAD_LOCAL"
