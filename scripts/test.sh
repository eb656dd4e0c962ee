#!/usr/bin/env bash
# Installs what the tests need, builds everything with warnings as errors and runs every test.
#
# With --sanitizers (or BRONTEL_SANITIZERS=1, and always in CI, where CI=true) it then runs
#   - the whole suite again under AddressSanitizer, LeakSanitizer and UBSan (build/asan),
#   - the engine, model, engine-window, share-context and preview suites, where libmpv's threads
#     and the render threads meet the main thread, under ThreadSanitizer (build/tsan),
#   - every fuzz target for a bounded time, built with clang and libFuzzer (build/fuzz).
# BRONTEL_SANITIZERS=0 skips them in CI too. Other arguments go to the first ctest run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BRONTEL_BUILD_DIR:-$root/build/test}"

sanitizers="${BRONTEL_SANITIZERS:-}"
if [[ -z "$sanitizers" ]]; then
  [[ "${CI:-}" == "true" ]] && sanitizers=1 || sanitizers=0
fi
ctest_args=()
for argument in "$@"; do
  if [[ "$argument" == "--sanitizers" ]]; then
    sanitizers=1
  else
    ctest_args+=("$argument")
  fi
done
jobs="$(nproc)"

stage() {
  echo "== $1 ($(date +%T))"
}
# A stage that fails does not stop the later ones, so one run shows every failure; the script
# fails at the end.
failed=()
check() {
  local name=$1
  shift
  if ! "$@"; then
    failed+=("$name")
    return 1
  fi
}

finish() {
  stage "done"
  if [[ ${#failed[@]} -gt 0 ]]; then
    echo "failed: ${failed[*]}"
    exit 1
  fi
  exit 0
}

bash "$root/scripts/install-deps.sh" test

stage "format"
check "format" bash "$root/scripts/check-format.sh" || true

stage "build and test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRONTEL_WERROR=ON >/dev/null
cmake --build "$build"
if [[ "$sanitizers" != "1" ]]; then
  check "tests" ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$jobs" \
    "${ctest_args[@]}" || true
  finish
fi
check "tests" ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$jobs" \
  "${ctest_args[@]}" || true

# The sanitizer builds leave out the benchmarks, which test nothing.
stage "AddressSanitizer and UBSan"
cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DBRONTEL_SANITIZE=address -DBRONTEL_BUILD_BENCH=OFF >/dev/null
if check "ASan build" cmake --build "$root/build/asan"; then
  # Not the end-to-end suite: it starts the whole program dozens of times, which under ASan
  # takes longer than everything else here, and the in-process suites run the same code.
  check "ASan tests" ctest --test-dir "$root/build/asan" --output-on-failure --timeout 600 \
    -j "$jobs" -E '^tst_e2e$' || true
fi

stage "ThreadSanitizer"
cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DBRONTEL_SANITIZE=thread -DBRONTEL_BUILD_BENCH=OFF >/dev/null
if check "TSan build" cmake --build "$root/build/tsan" --target tst_engine tst_model \
  tst_enginewindow tst_sharecontext tst_previews; then
  check "TSan tests" ctest --test-dir "$root/build/tsan" --output-on-failure --timeout 600 \
    -j "$jobs" -R '^(make_test_media|tst_engine|tst_model|tst_enginewindow_.*|tst_sharecontext_.*|tst_previews)$' || true
fi

# Only the libraries the fuzz targets need: no tests, benchmarks or window system.
stage "fuzzing"
cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DBRONTEL_FUZZ=ON \
  -DBRONTEL_BUILD_TESTS=OFF -DBRONTEL_BUILD_BENCH=OFF -DBRONTEL_SKIP_PLATFORM=ON >/dev/null
if check "fuzz build" cmake --build "$root/build/fuzz" --target brontel_fuzzers; then
  # Each target fuzzes for a fixed time, so they all run at once.
  check "fuzzing" ctest --test-dir "$root/build/fuzz" --output-on-failure -L fuzz -j 8 || true
fi

finish
