#!/usr/bin/env bash
# meshtool's bash completion against the built meshtool: a table of command lines, each with
# words that the completions must hold and words they must not.
# Usage: meshtool_completion.sh MESHTOOL COMPLETION_SCRIPT SOURCE_DIR
set -uo pipefail
meshtool=$1
source "$2"
cd "$3" || exit 1

failures=0
# check "WORDS BEFORE THE CURSOR" "WORD AT THE CURSOR" "MUST HOLD" "MUST NOT HOLD"
check() {
  local -a before
  read -ra before <<<"$1"
  COMP_WORDS=("$meshtool" "${before[@]}" "$2")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _meshtool 2>/dev/null
  local offered=" ${COMPREPLY[*]} " word
  for word in $3; do
    [[ $offered == *" $word "* ]] ||
      { echo "after '$1' at '$2': '$word' not offered (offered:$offered)"; ((failures++)); }
  done
  for word in $4; do
    [[ $offered != *" $word "* ]] ||
      { echo "after '$1' at '$2': '$word' offered (offered:$offered)"; ((failures++)); }
  done
}

check "" "" "info check query refine convert" "--help meshes"
check "" "c" "check convert" "info"
check "" "-" "--help --version --quiet" "--json"
check "-q" "" "info convert" ""
check "convert in.msh" "--" "--from --to --output --msh --binary --compress --ascii" "--json"
check "info in.msh" "--" "--json --from" "--to --output --binary"
check "convert in.msh --to" "" "aneu neu msh tetgen vtu" "convert --binary"
check "convert in.msh --to" "m" "msh" "vtu aneu"
check "refine in.msh out.msh --msh" "" "4.1 2.2" "msh"
check "query --from" "a" "aneu" "msh"
check "info" "mes" "meshes" "info"
check "convert in.msh -o" "mes" "meshes" "--to"
check "convert meshes/cube.aneu" "meshes/cu" "meshes/cube.aneu meshes/cube.neu" "meshes/tetra.aneu"

((failures == 0)) || { echo "$failures completions wrong"; exit 1; }
echo "completions as expected"
