#!/usr/bin/env bash
# Grows the committed corpus: fuzzes each FORMAT for SECONDS with WORKERS processes (all formats
# at the same time), then merges what was found into fuzz/corpus/FORMAT/ with -merge=1, which
# adds only the inputs that reach code the corpus did not reach yet. The seeds already there stay.
#
# Usage: fuzz/grow-corpus.sh BUILD_DIR SECONDS WORKERS FORMAT...
#   SECONDS 0 fuzzes nothing and only merges again what the last run found, with the target as
#   it is now (after a change to the exercise code, for instance).
#   FORMAT is the name of a fuzz target without "_fuzzer" (aneu, neu, ...); its corpus is
#   fuzz/corpus/FORMAT/. The run keeps going after a finding; every crash, leak, timeout or
#   out-of-memory input is kept in fuzz-out/grow/FORMAT/ and makes the script fail at the end
#   (the corpus is merged all the same, so that the hours spent are not lost).
set -euo pipefail
if (($# < 4)); then
  echo "usage: $0 BUILD_DIR SECONDS WORKERS FORMAT..." >&2
  exit 2
fi
build=$1
seconds=$2
workers=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
out=${MESHPROBE_FUZZ_OUT:-$here/../fuzz-out}/grow

# The same bounds as fuzz/run.sh, so that what is merged here passes there.
limits=(-max_len=4096 -malloc_limit_mb=1024 -rss_limit_mb=2048 -timeout=5)

grow() {
  local format=$1
  local work=$out/$format
  local corpus=$here/corpus/$format
  if ((seconds > 0)); then
    rm -rf "$work"
  else
    # Merging again only, with the target as it is now, over what the last run found.
    rm -rf "$work/merged" "$work/merge.control"
  fi
  mkdir -p "$work/found" "$work/artifacts" "$corpus"
  # A copy of the target, so that rebuilding the build directory during a long run leaves the
  # running fuzzer and the merge with one and the same binary.
  cp "$build/fuzz/${format}_fuzzer" "$work/fuzzer"
  if ((seconds > 0)); then
    "$work/fuzzer" "${limits[@]}" -fork="$workers" -max_total_time="$seconds" \
      -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/" "$work/found" "$corpus" >"$work/fuzz.log" 2>&1 || true
  fi
  local before
  before=$(find "$corpus" -type f | wc -l)
  # Minimized afresh over the old corpus and the new finds together (the merge prefers the
  # smaller of two inputs that reach the same code), rather than only added to. The hand-written
  # seeds, named for what they hold, stay whatever the merge picks; the merge names what it
  # keeps by the SHA-1 of the content, so a seed it picks is not kept twice.
  mkdir -p "$work/merged"
  "$work/fuzzer" "${limits[@]}" -merge=1 -merge_control_file="$work/merge.control" \
    "$work/merged" "$corpus" "$work/found" >"$work/merge.log" 2>&1
  local seed
  for seed in "$corpus"/*; do
    [[ -f $seed ]] || continue
    if [[ $(basename "$seed") =~ ^[0-9a-f]{40}$ ]]; then
      rm -f "$seed"
    else
      rm -f "$work/merged/$(sha1sum "$seed" | cut -d' ' -f1)"
    fi
  done
  find "$work/merged" -type f -exec mv -t "$corpus" {} +
  local after
  after=$(find "$corpus" -type f | wc -l)
  {
    echo "== $format: $seconds s, $workers worker(s)"
    if [[ -f $work/fuzz.log ]]; then
      grep -E '^#[0-9]+: cov: .* exec/s' "$work/fuzz.log" | tail -n 1 || true
      grep -E 'INFO: fuzzed for|DONE' "$work/fuzz.log" | tail -n 2 || true
    fi
    echo "found $(find "$work/found" -type f | wc -l) inputs; corpus $before -> $after inputs," \
      "$(cat "$corpus"/* | wc -c) bytes"
    echo "findings: $(find "$work/artifacts" -type f | wc -l)"
    find "$work/artifacts" -type f -print
  } >"$work/summary.txt"
}

for format in "$@"; do
  [[ -x $build/fuzz/${format}_fuzzer ]] || { echo "no target $build/fuzz/${format}_fuzzer" >&2; exit 2; }
done
pids=()
for format in "$@"; do
  grow "$format" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for format in "$@"; do
  cat "$out/$format/summary.txt"
  if [[ -n $(find "$out/$format/artifacts" -type f) ]]; then status=1; fi
done
exit "$status"
