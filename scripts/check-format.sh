#!/usr/bin/env bash
# Checks that every C and C++ source in the repository is formatted as .clang-format says, with
# the clang-format that CI pins (Debian 12's, major version 14): another version formats some
# constructs differently. With --fix it formats them instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
pinned=14
formatter="$(command -v "clang-format-$pinned" || true)"
if [[ -z "$formatter" ]]; then
  echo "check-format.sh: clang-format-$pinned is not installed (bash scripts/install-deps.sh test)" >&2
  exit 2
fi
cd "$root"
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [[ "${1:-}" == "--fix" ]]; then
  "$formatter" -i "${files[@]}"
  exit 0
fi
if ! "$formatter" --dry-run --Werror "${files[@]}"; then
  echo "check-format.sh: the files above are not formatted; bash scripts/check-format.sh --fix" >&2
  exit 1
fi
