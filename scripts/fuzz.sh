#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and UBSan) and runs each for
# as long as asked. Inputs found on the way go to build-fuzz/found/<target>/ (the seed corpus in
# fuzz/corpus/ is only read); a crash is written to build-fuzz/crashes/<target>/, named on the last
# lines, and makes the script exit non-zero. Copy such a file into fuzz/crashes/<target>/: the
# ordinary tests then replay it (FuzzReplay.<target>) once the fault is mended.
#
#   scripts/fuzz.sh [SECONDS_EACH] [TARGET...]     default 60 s, every target
#   scripts/fuzz.sh 3600                           the bar before a release: an hour each
#   FUZZ_JOBS=4 scripts/fuzz.sh 600 chapter_file   four fuzzing processes for one target
#   FUZZ_BUILD_JOBS=6 scripts/fuzz.sh 10           build with six compilers (default: every core)
#
# Without clang++ it says so and exits 0 (scripts/setup.sh test installs clang).
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
shift || true
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${FUZZ_JOBS:-1}
BUILD_JOBS=${FUZZ_BUILD_JOBS:-$(nproc)}

if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "fuzz: clang++ is not installed; the fuzz targets are not built (scripts/setup.sh test installs it)"
  exit 0
fi

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DGLIMZO_FUZZ=ON -DGLIMZO_TESTS=OFF -DGLIMZO_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$BUILD_JOBS" --target fuzz_all

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in fuzz/*.cpp; do
    name=$(basename "$f" .cpp)
    case $name in FuzzSupport|ReplayMain) continue ;; esac
    targets+=("$name")
  done
fi

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/ubsan.supp}
parallel=()
if [ "$JOBS" -gt 1 ]; then parallel=(-jobs="$JOBS" -workers="$JOBS"); fi
failed=()
for t in "${targets[@]}"; do
  exe="$BUILD/fuzz/fuzz_$t"
  if [ ! -x "$exe" ]; then
    echo "fuzz: no target $t"
    failed+=("$t")
    continue
  fi
  mkdir -p "$BUILD/found/$t" "$BUILD/crashes/$t" "fuzz/corpus/$t"
  echo "fuzz: $t for ${SECONDS_EACH}s"
  log="$BUILD/fuzz-$t.log"
  # -timeout: one input taking longer is a hang; -rss_limit_mb: the memory a run may reach.
  if ! "$exe" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2560 -max_len=1048576 \
      "${parallel[@]}" -print_final_stats=1 \
      -artifact_prefix="$BUILD/crashes/$t/" "$BUILD/found/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
    failed+=("$t")
    tail -n 40 "$log"
  else
    grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$log" | tail -n 1 || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: FAILED: ${failed[*]}; the inputs are in $BUILD/crashes/<target>/"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran ${SECONDS_EACH}s each without a crash"
