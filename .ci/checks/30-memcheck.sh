#!/usr/bin/env bash
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/step.sh
source .ci/memcheck.sh

step "program under valgrind memcheck"
cmake -S . -B build-valgrind -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMESHPROBE_BUILD_TESTS=OFF
cmake --build build-valgrind --target meshprobe
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A token that is no number in the element section: the load stops part-way and the program
# reports it. An unknown node id: the load succeeds and the neighbour search refuses the id.
printf '4 3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n2 4\n5 1 2 3 4\n5 1 2 x 4\n' >"$scratch/malformed.aneu"
printf '5\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1\n5 1 2 3 42\n0\n' >"$scratch/unknown-node.neu"
memcheck 0 build-valgrind/meshprobe myfile.aneu
memcheck 0 build-valgrind/meshprobe meshes/cube.neu
memcheck 1 build-valgrind/meshprobe "$scratch/malformed.aneu"
memcheck 1 build-valgrind/meshprobe "$scratch/unknown-node.neu"
step_done
