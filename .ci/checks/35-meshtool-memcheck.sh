#!/usr/bin/env bash
# meshtool under valgrind's memcheck: every subcommand on a sample mesh, on a malformed mesh and
# on one that names a node that does not exist, and writes that fail.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/step.sh
source .ci/memcheck.sh

step "meshtool under valgrind memcheck"
cmake -S . -B build-valgrind -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMESHPROBE_BUILD_TESTS=OFF
cmake --build build-valgrind --target meshtool
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '4 3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n2 4\n5 1 2 3 4\n5 1 2 x 4\n' >"$scratch/malformed.aneu"
printf '4 3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 4\n1 1 2 3 9\n0 3\n' >"$scratch/unknown-node.aneu"
memcheck 0 build-valgrind/meshtool info meshes/cube.aneu --json
memcheck 0 build-valgrind/meshtool check meshes/box-2x2x2.neu
# Open faces that no boundary element covers are a note, a fault under --strict.
memcheck 0 build-valgrind/meshtool check meshes/tetra.aneu
memcheck 1 build-valgrind/meshtool check meshes/tetra.aneu --strict
memcheck 1 build-valgrind/meshtool check "$scratch/unknown-node.aneu"
memcheck 0 build-valgrind/meshtool query meshes/cube.aneu neighbours 2
memcheck 0 build-valgrind/meshtool refine meshes/cube.aneu -o "$scratch/refined.aneu"
memcheck 0 build-valgrind/meshtool convert "$scratch/refined.aneu" -o "$scratch/refined.msh"
memcheck 0 build-valgrind/meshtool convert meshes/myfile.neu -o "$scratch/copy.aneu"
memcheck 1 build-valgrind/meshtool convert "$scratch/refined.aneu" -o "$scratch/refined.neu"
memcheck 1 build-valgrind/meshtool convert meshes/cube.aneu -o /dev/full
memcheck 1 build-valgrind/meshtool info "$scratch/malformed.aneu"
memcheck 1 build-valgrind/meshtool refine "$scratch/unknown-node.aneu" -o "$scratch/out.aneu"
memcheck 2 build-valgrind/meshtool query meshes/cube.aneu nodes 1 2
step_done
