#!/usr/bin/env bash
# Installs what Brontel needs, builds it and runs it. Without a file it plays a demo clip.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BRONTEL_BUILD_DIR:-$root/build/release}"

bash "$root/scripts/install-deps.sh" run
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRONTEL_BUILD_TESTS=OFF -DBRONTEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target brontel

if [ $# -eq 0 ]; then
  demo="$build/demo/brontel-demo.mkv"
  bash "$root/scripts/make-demo-clip.sh" "$demo"
  set -- "$demo"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running on a virtual X server, where nothing is seen." >&2
  exec bash "$root/tests/support/with-xvfb.sh" --wm "$build/brontel" "$@"
fi
exec "$build/brontel" "$@"
