#!/usr/bin/env bash
# Fuzzes each FORMAT (aneu, neu, msh, tetgen, vtu and vtk when none is given) for SECONDS, on a scratch copy of the
# committed corpus fuzz/corpus/FORMAT/, and fails on any finding; a crashing, leaking, slow or
# memory-hungry input is kept in fuzz-out/FORMAT/.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS] [WORKERS] [FORMAT...]
set -euo pipefail
build=$1
seconds=${2:-60}
workers=${3:-1}
shift $(($# < 3 ? $# : 3))
formats=("$@")
if ((${#formats[@]} == 0)); then formats=(aneu neu msh tetgen vtu vtk); fi
here=$(cd "$(dirname "$0")" && pwd)
out=${MESHPROBE_FUZZ_OUT:-$here/../fuzz-out}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/meshprobe-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Bounds: inputs of at most 4 KB (the seeds are smaller, and the readers' code paths need no
# more), 1 GB per allocation and 2 GB per process, and 5 s per input, far above what a 4 KB
# input may take, so that a hang shows up as a timeout.
limits=(-max_len=4096 -malloc_limit_mb=1024 -rss_limit_mb=2048 -timeout=5)

# Executions and coverage at the end of a run. A single process ends with a DONE line and its
# statistics; in fork mode the parent prints only a line per finished job ("#N: cov: C ft: F
# corp: K exec/s ..."), the last of which holds the totals.
summarize() {
  local last
  last=$(grep -E '^#[0-9]+(:|[[:space:]]+DONE)[[:space:]]+cov: ' "$1" | tail -n 1 || true)
  if [[ -z $last ]]; then
    echo "no statistics in $1"
    return
  fi
  sed -E 's/^#([0-9]+):?[[:space:]]+(DONE[[:space:]]+)?cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/executions: \1, coverage: \3 edges, \4 features, corpus: \5 inputs/' <<<"$last"
}

status=0
for format in "${formats[@]}"; do
  mkdir -p "$scratch/$format" "$out/$format"
  cp "$here/corpus/$format"/* "$scratch/$format/"
  args=("${limits[@]}" -max_total_time="$seconds" -print_final_stats=1
        -artifact_prefix="$out/$format/")
  if ((workers > 1)); then args+=(-fork="$workers"); fi
  log=$out/$format.log
  echo "== ${format}_fuzzer: $seconds s, $workers worker(s)"
  if ! "$build/fuzz/${format}_fuzzer" "${args[@]}" "$scratch/$format" >"$log" 2>&1; then
    status=1
    echo "${format}_fuzzer found a problem; the input is in $out/$format/:"
    tail -n 60 "$log"
  fi
  summarize "$log"
  echo "corpus grew from $(ls "$here/corpus/$format" | wc -l) to $(ls "$scratch/$format" | wc -l) inputs"
done
exit "$status"
