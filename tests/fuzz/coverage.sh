#!/usr/bin/env bash
# coverage.sh [CORPUS_ROOT] -- the lines, functions and regions of lib/src
# and programs/radioframe that the fuzz targets' corpora reach: each target
# of the coverage preset (the corpus replay, built by clang with
# source-based coverage) replays its committed corpus, its seeds at the input
# limits (limit_seeds.sh) and, when given, CORPUS_ROOT/<target>/corpus (as
# .ci/fuzz leaves them in build/fuzz/runs). Prints llvm-cov's report per
# file of lib/src and programs/radioframe (their folders included); the
# merged profile stays in build/coverage/fuzz.profdata for llvm-cov show.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="${1:-}"
build=build/coverage
# The tools of clang's own version where they stand apart (llvm-N), else llvm's.
major="$(clang++ -dumpversion | cut -d. -f1)"
profdata="$(command -v "llvm-profdata-$major" || command -v llvm-profdata)"
cov="$(command -v "llvm-cov-$major" || command -v llvm-cov)"
cmake --preset coverage >/dev/null

properties=()
for corpus in tests/fuzz/*/; do
  properties+=("$(basename "$corpus")")
done
targets=("${properties[@]/#/fuzz_}")
# The program targets run the programs, whose profiles count too.
cmake --build --preset coverage --target "${targets[@]}" framecodec scramblecodec stuffcodec \
  chipcodec radioframe_program >/dev/null

profiles="$build/profiles"
rm -rf "$profiles" "$build/limit_seeds"
mkdir -p "$profiles"
for property in "${properties[@]}"; do
  seeds="$build/limit_seeds/$property"
  mkdir -p "$seeds"
  tests/fuzz/limit_seeds.sh "$property" "$seeds"
  dirs=("tests/fuzz/$property" "$seeds")
  if [ -n "$root" ] && [ -d "$root/$property/corpus" ]; then
    dirs+=("$root/$property/corpus")
  fi
  LLVM_PROFILE_FILE="$profiles/$property-%p.profraw" \
    "$build/tests/fuzz/fuzz_$property" "${dirs[@]}" >/dev/null
done

"$profdata" merge -sparse "$profiles"/*.profraw -o "$build/fuzz.profdata"
objects=()
for target in "${targets[@]}"; do
  objects+=(-object "$build/tests/fuzz/$target")
done
for program in framecodec scramblecodec stuffcodec chipcodec radioframe; do
  objects+=(-object "$build/bin/$program")
done
# Every source file of lib/src and programs/radioframe, in folders too.
mapfile -t sources < <(find lib/src programs/radioframe -name '*.cpp' -o -name '*.hpp' | sort)
"$cov" report "${objects[@]:1}" -instr-profile="$build/fuzz.profdata" "${sources[@]}"
