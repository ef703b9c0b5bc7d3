#!/usr/bin/env bash
# meshtool quality on an x86-64 processor without AVX (qemu's Nehalem, where an AVX
# instruction is an illegal one) against this machine's own run, which measures four at a time
# where it has AVX2: the same reports, byte for byte, and no illegal instruction. Then under a
# processor that has AVX2 (qemu's Haswell) against this machine with MESHPROBE_AVX2=0. Skipped
# without qemu-x86_64 (Debian's qemu-user).
#
#   baseline_processor.sh MESHTOOL MESHGEN SCRATCH_DIR
set -euo pipefail
meshtool=$1
meshgen=$2
command -v qemu-x86_64 >/dev/null || { echo "skipped: no qemu-x86_64 (qemu-user)"; exit 77; }
# The sanitizers' shadow memory is more than qemu-user can map.
if [[ $(nm -D "$meshtool" 2>/dev/null; nm "$meshtool" 2>/dev/null) =~ __(a|t|m)san_init ]]; then
  echo "skipped: qemu-user does not run a program built with a sanitizer"
  exit 77
fi
scratch=$(mktemp -d "$3/baseline-processor.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# A box of 1,536 tetrahedra.
"$meshgen" -o "$scratch/box.aneu" 8 4 8 >/dev/null
mesh=$scratch/box.aneu

fail=0
# run NAME COMMAND...: the text and the JSON report into NAME.txt and NAME.json (what qemu says
# of the features it emulates goes to standard error, shown only if the run fails).
run() {
  local name=$1 kind
  shift
  for kind in txt json; do
    local arguments=()
    [[ $kind == json ]] && arguments=(--json --worst 10)
    "$@" --threads 2 quality "$mesh" "${arguments[@]}" >"$scratch/$name.$kind" \
      2>"$scratch/$name.err" || {
      echo "$name: quality failed with status $?:" >&2
      cat "$scratch/$name.err" >&2
      fail=1
    }
  done
}
same() {
  for kind in txt json; do
    cmp -s "$scratch/$1.$kind" "$scratch/$2.$kind" || {
      echo "$1 and $2 differ ($kind):" >&2
      diff "$scratch/$1.$kind" "$scratch/$2.$kind" | head -20 >&2
      fail=1
    }
  done
}

run native "$meshtool"
run without-avx qemu-x86_64 -cpu Nehalem "$meshtool"
same native without-avx
run two-lanes env MESHPROBE_AVX2=0 "$meshtool"
run emulated-avx2 qemu-x86_64 -cpu Haswell "$meshtool"
same two-lanes emulated-avx2
same native two-lanes
[[ $fail == 0 ]] && echo "the same reports without AVX, with AVX2 and with MESHPROBE_AVX2=0"
exit "$fail"
