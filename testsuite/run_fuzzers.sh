#!/usr/bin/env bash
# Runs every libFuzzer target for a short while each (a minute by default),
# niced, in a fuzzing build (configured here when missing: clang, ASan and
# UBSan, -DGLIMMER_FUZZ=ON). Not part of `make test`.
#
#   testsuite/run_fuzzers.sh [build dir (build-fuzz)] [seconds per target (60)] [target...]
#
# Without targets, every one runs.
#
# Each target keeps a corpus in <build>/fuzz/corpus/<target> that grows from
# run to run; a finding is written to <build>/fuzz/artifacts/ and makes the
# script end with status 1 after all targets have run.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-fuzz}
seconds=${2:-60}
targets=(fuzz_archive fuzz_command_line fuzz_profile fuzz_dds fuzz_tga fuzz_bmp fuzz_x fuzz_fx fuzz_fx_build)
if [ $# -gt 2 ]; then
  targets=("${@:3}")
fi

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$src" -B "$build" -G Ninja -DGLIMMER_FUZZ=ON -DGLIMMER_BENCH=OFF
fi
nice -n 10 cmake --build "$build" --target "${targets[@]}"

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$src/testsuite/lsan.supp
export GLIMMER_SHADER_CACHE=0
mkdir -p "$build/fuzz/artifacts"
failed=()
for t in "${targets[@]}"; do
  exe=$(find "$build/testsuite" -type f -name "$t" -perm -u+x | head -n 1)
  corpus=$build/fuzz/corpus/$t
  mkdir -p "$corpus"
  seeds=()
  options=()
  case $t in
    fuzz_fx | fuzz_fx_build)
      # The effect files as seeds; small inputs keep the HLSL translation fast.
      seeds=("$build/fuzz/seeds/fx")
      mkdir -p "${seeds[0]}"
      cp "$src"/data/*.fx "$src"/data/*.fxh "$src"/testsuite/platform_effect/fx/* "${seeds[0]}/"
      options=(-max_len=4096)
      ;;
  esac
  echo "== $t (${seconds} s)"
  if nice -n 10 "$exe" -max_total_time="$seconds" -print_final_stats=1 "${options[@]}" \
      -artifact_prefix="$build/fuzz/artifacts/$t-" "$corpus" "${seeds[@]}" > "$build/fuzz/$t.log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$build/fuzz/$t.log" || true
  else
    echo "   finding: see $build/fuzz/$t.log and $build/fuzz/artifacts/"
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "targets with findings: ${failed[*]}"
  exit 1
fi
echo "no findings"
