#!/usr/bin/env bash
# Builds every fuzz target and runs each for a short fixed time on its seed
# corpus (FUZZ_SECONDS, default 40), as many at once as there are cores;
# fails on any crash, leak, timeout or out-of-memory (fuzz/run.sh sets the
# limits). With 15 targets on a 2-core machine that is about 5 minutes of
# fuzzing after the build. FUZZ_PARALLEL and FUZZ_BUILD_JOBS override the
# number of targets run at once and of build jobs (on a shared machine).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-40}
bash fuzz/build.sh ${FUZZ_BUILD_JOBS:+-j "$FUZZ_BUILD_JOBS"}
targets=()
for src in fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  targets+=("${name#fuzz_}")
done
parallel=${FUZZ_PARALLEL:-$(nproc)}
mkdir -p build-fuzz/logs
status=0
pids=()
names=()
run_one() {
  bash fuzz/run.sh "$1" "$seconds" > "build-fuzz/logs/$1.log" 2>&1
}
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
  run_one "$t" &
  pids+=($!)
  names+=("$t")
done
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    log="build-fuzz/logs/${names[$i]}.log"
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
    cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
    echo "fuzz ${names[$i]}: ok ($runs runs, $cov)"
  else
    echo "fuzz ${names[$i]}: FAILED"
    tail -40 "build-fuzz/logs/${names[$i]}.log"
    status=1
  fi
done
exit $status
