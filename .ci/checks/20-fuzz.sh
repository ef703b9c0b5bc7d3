#!/usr/bin/env bash
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/step.sh

step "fuzzing, 60 s per format"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DMESHPROBE_FUZZ=ON -DMESHPROBE_BUILD_TESTS=OFF
cmake --build build-fuzz --target aneu_fuzzer neu_fuzzer msh_fuzzer tetgen_fuzzer vtu_fuzzer \
  vtk_fuzzer
fuzz/run.sh build-fuzz 60
step_done

