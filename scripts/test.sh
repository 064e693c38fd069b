#!/usr/bin/env bash
# The whole test suite: a release build and a sanitizer (ASan + UBSan) build,
# each running every CTest entry, then the fuzz targets for a short while.
# Ends with one line counting every test run:
# "tests: N passed, S skipped, M failed" (a skip is not a pass).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/setup.sh --test
bash scripts/node-deps.sh

passed=0
skipped=0
failed=0
# Runs ctest in a build folder and adds its counts to the totals.
run_ctest() {
  local dir=$1 log=$1/ctest-summary.log status=0
  shift
  "$@" ctest --test-dir "$dir" --output-on-failure -j "$jobs" 2>&1 | tee "$log" || status=$?
  local line total fails skips
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true)
  if [ -n "$line" ]; then
    fails=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    skips=$(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)$' "$log" || true)
    passed=$((passed + total - fails - skips))
    skipped=$((skipped + skips))
    failed=$((failed + fails))
  else
    failed=$((failed + 1))
  fi
  return $status
}

status=0
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
ninja -C build
run_ctest build || status=1

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVOK_SANITIZE=ON \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
ninja -C build-asan
run_ctest build-asan env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 || status=1

if [ -x fuzz/smoke.sh ]; then
  if bash fuzz/smoke.sh | tee build-fuzz-smoke.log; then :; else status=1; fi
  passed=$((passed + $(grep -c ': ok' build-fuzz-smoke.log || true)))
  failed=$((failed + $(grep -c ': FAILED' build-fuzz-smoke.log || true)))
fi

echo "tests: $passed passed, $skipped skipped, $failed failed"
exit $status
