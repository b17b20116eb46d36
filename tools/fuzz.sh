#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz/ with clang into build/fuzz (the library and
# the targets instrumented, AddressSanitizer and UndefinedBehaviorSanitizer on) and runs
# each target in turn, one process at a time, on its seed corpus.
#
#   tools/fuzz.sh [-t SECONDS] [-b] [TARGET...]
#
# -t  seconds per target (default 60, or FUZZ_SECONDS); -b  build only.
# Targets are the names of tests/fuzz/fuzz_*.cpp without the extension (default: all).
# Seeds come from tests/fuzz/corpus/<target>/ (read only); what the fuzzer learns goes to
# build/fuzz/corpus/<target>/, crashes, timeouts and leaks to build/fuzz/artifacts/<target>/.
# Re-run one reproducer: build/fuzz/fuzz/<target> build/fuzz/artifacts/<target>/crash-...
# The exit status is 1 when any target found a fault.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/fuzz"
seconds=${FUZZ_SECONDS:-60}
build_only=0
while getopts "t:bh" opt; do
  case $opt in
  t) seconds=$OPTARG ;;
  b) build_only=1 ;;
  *) sed -n '2,14p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

# clang and its fuzzer runtime, from Debian, when missing.
if ! command -v clang++ >/dev/null ||
  ! compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
  echo "fuzz: installing clang and its runtime libraries"
  as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-14-dev >/dev/null
fi
bash "$top/tools/setup-deps.sh"

flags="-g -fsanitize=fuzzer-no-link"
if [ ! -f "$build/CMakeCache.txt" ]; then
  mkdir -p "$build"
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DKORVID_SANITIZE=ON -DKORVID_FUZZ=ON -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
fi

all_targets=()
for src in "$top"/tests/fuzz/fuzz_*.cpp; do
  all_targets+=("$(basename "$src" .cpp)")
done
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")

if ! cmake --build "$build" -j 2 --target "${targets[@]}" >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log"
  echo "fuzz: build failed, see $build/build.log" >&2
  exit 1
fi
[ "$build_only" = 1 ] && exit 0

# Leaks are faults too; a single input may take at most 10 s.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in "${targets[@]}"; do
  seeds="$top/tests/fuzz/corpus/$t"
  work="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$work" "$artifacts"
  # One child process (-fork=1) that is restarted after a fault: a run collects every
  # fault it meets instead of stopping at the first.
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -close_fd_mask=3
        -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
        -print_final_stats=1 -artifact_prefix="$artifacts/")
  [ -f "$top/tests/fuzz/$t.dict" ] && args+=(-dict="$top/tests/fuzz/$t.dict")
  [ -f "$top/tests/fuzz/$t.options" ] && read -r -a extra <"$top/tests/fuzz/$t.options" && args+=("${extra[@]}")
  dirs=("$work")
  [ -d "$seeds" ] && dirs+=("$seeds")
  echo "== $t: ${seconds}s"
  before=$(ls "$artifacts" | wc -l)
  "$build/fuzz/$t" "${args[@]}" "${dirs[@]}" 2>"$build/$t.log" || status=1
  # The last progress line of the parent: inputs run, coverage, faults by kind, time.
  grep -E '^#[0-9]+: cov' "$build/$t.log" | tail -n 1 || true
  found=$(($(ls "$artifacts" | wc -l) - before))
  if [ "$found" -gt 0 ]; then
    status=1
    echo "fuzz: $t found $found fault(s), see $build/$t.log and $artifacts/"
  fi
done
exit $status
