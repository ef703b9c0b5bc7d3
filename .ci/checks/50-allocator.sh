#!/usr/bin/env bash
# The README's commands make the fast build: the dependency script installed mimalloc, so the
# Release build in build/ (made by the README test command) has its programs linked with it and
# mimalloc serves their allocations (its verbose report, on standard output, says it started).
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/step.sh

step "Release programs linked with mimalloc"
for program in build/meshprobe build/bench/meshbench; do
  if ! ldd "$program" | grep -q 'libmimalloc'; then
    echo "50-allocator.sh: $program is not linked with mimalloc" >&2
    exit 1
  fi
done
report=$(MIMALLOC_VERBOSE=1 build/meshprobe meshes/cube.aneu 2>&1)
if [[ $report != *"mimalloc: process init"* ]]; then
  echo "50-allocator.sh: build/meshprobe does not start mimalloc" >&2
  exit 1
fi
step_done
