#!/usr/bin/env bash
# The library is built for every x86-64 processor but for one unit, analysis/FourLanes.cpp,
# built for AVX2 and run only where the processor has it. Checks that the linker took no
# function of that unit in place of one that the rest compiles too: every function of the
# programs and the library whose code is VEX-encoded (AVX, any ymm register) is one that the
# unit defines and no other object of the library defines, and the four-lane measure is there.
#
#   avx2_functions.sh "OBJECT;OBJECT;..." BINARY...   (the library's objects, then what links it)
set -euo pipefail
export LC_ALL=C

IFS=';' read -r -a objects <<<"$1"
shift
unit=
for object in "${objects[@]}"; do
  [[ $object == */FourLanes.cpp.o ]] && unit=$object
done
[[ -n $unit ]] || { echo "no FourLanes.cpp.o among the library's objects" >&2; exit 1; }

fail=0
# The functions that the unit defines (mangled names); none of those the linker sees (global or
# weak) is defined by another object too.
mapfile -t own < <(nm --defined-only "$unit" | awk '$2 ~ /^[TtWw]$/ {print $3}' | sort -u)
[[ ${#own[@]} -gt 0 ]] || { echo "$unit defines no function" >&2; exit 1; }
for object in "${objects[@]}"; do
  [[ $object == "$unit" ]] && continue
  while read -r name; do
    echo "$object defines ${name} as FourLanes.cpp.o does: the linker may take either" >&2
    fail=1
  done < <(nm --defined-only "$object" | awk '$2 ~ /^[TW]$/ {print $3}' | sort -u |
           comm -12 - <(printf '%s\n' "${own[@]}"))
done

# The functions of a binary that hold a VEX-encoded instruction, "vex NAME": AVX mnemonics
# begin with v (the few others that do, for virtual machines and segments, never occur in user
# code); and "fma NAME" for those that hold a fused multiply-add.
vex_functions() {
  objdump -d --no-show-raw-insn "$1" | awk '
    /^[0-9a-f]+ <.*>:$/ { name = substr($2, 2, length($2) - 3); next }
    /^ +[0-9a-f]+:\t/ {
      split($0, parts, "\t")
      mnemonic = parts[2]
      sub(/ .*/, "", mnemonic)
      if ((mnemonic ~ /^v/ && mnemonic !~ /^(verr|verw|vmcall|vmlaunch|vmresume|vmxon|vmxoff|vmread|vmwrite|vmptrld|vmptrst|vmclear|vmfunc|vmrun|vmload|vmsave|vmmcall)$/) ||
          parts[2] ~ /%[yz]mm/) {
        if (!(name in seen)) { seen[name] = 1; print "vex", name }
      }
      if (mnemonic ~ /^vfn?m(add|sub)/ && !(name in fused)) { fused[name] = 1; print "fma", name }
    }'
}

# A set of the unit's names, looked up without a pipeline: `printf | grep -q` under pipefail fails
# when grep has its answer and leaves before printf has written all.
declare -A owned
for name in "${own[@]}"; do owned[$name]=1; done

found_measure=0
for binary in "$@"; do
  while read -r kind name; do
    if [[ $kind == fma ]]; then
      # Each lane must round as one double does.
      echo "$binary: $(echo "$name" | c++filt) has fused multiply-adds" >&2
      fail=1
      continue
    fi
    if [[ -n ${owned[$name]:-} ]]; then
      [[ $name == _ZN9meshprobe9fourlanes7measure* ]] && found_measure=1
      continue
    fi
    echo "$binary: $(echo "$name" | c++filt) has AVX instructions but is not FourLanes.cpp's" >&2
    fail=1
  done < <(vex_functions "$binary")
done
if [[ $found_measure == 0 ]]; then
  echo "no AVX2 code of fourlanes::measure in $* (is FourLanes.cpp built with -mavx2?)" >&2
  fail=1
fi
[[ $fail == 0 ]] && echo "AVX instructions only in FourLanes.cpp's ${#own[@]} functions, in $*"
exit "$fail"
