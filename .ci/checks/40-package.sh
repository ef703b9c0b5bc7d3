#!/usr/bin/env bash
# The installed package, as a user meets it: examples/ built against an installed prefix with
# find_package and with pkg-config alone; the Debian packages checked by lintian, installed with
# apt-get, used (examples/ against libmeshprobe-dev, /usr/bin/meshtool, the module in
# /usr/bin/python3, man meshtool, the bash completion) and purged again; examples/ against a
# shared-library install that was moved after installing, and meshprobe as a subproject. The
# shared-library build passes the test suite too.
set -Eeuo pipefail
cd "$(dirname "$0")/../.."
source .ci/step.sh
trap 'echo "40-package.sh: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

source_dir=$PWD
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/meshprobe-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "40-package.sh: $*" >&2
  exit 1
}

# Runs the example programs in DIR: query_mesh on every mesh of examples/expected/, directly and
# after convert_mesh took it through MSH and back, compared with the expected output; and
# convert_mesh to compressed VTU (zlib, which the package must bring along), read back by meshio.
run_examples() {
  local dir=$1 expected name output=$scratch/example-output round=$scratch/round-trip cells
  rm -rf "$round"
  mkdir "$round"
  for expected in examples/expected/*.txt; do
    name=$(basename "$expected" .txt)
    "$dir/query_mesh" "meshes/$name" >"$output" || fail "$dir/query_mesh meshes/$name exited with $?"
    diff -u "$expected" "$output" || fail "$dir/query_mesh meshes/$name: output differs from $expected"
    "$dir/convert_mesh" "meshes/$name" "$round/$name.msh" || fail "$dir/convert_mesh to MSH failed"
    "$dir/convert_mesh" "$round/$name.msh" "$round/$name" || fail "$dir/convert_mesh from MSH failed"
    "$dir/query_mesh" "$round/$name" >"$output" || fail "$dir/query_mesh $round/$name exited with $?"
    diff -u "$expected" "$output" || fail "$name through MSH and back: output differs from $expected"
  done
  "$dir/convert_mesh" meshes/box-2x2x2.aneu "$round/box.vtu" || fail "$dir/convert_mesh to VTU failed"
  grep -q 'compressor="vtkZLibDataCompressor"' "$round/box.vtu" || fail "the VTU is not compressed"
  cells=$(/usr/bin/python3 -c 'import sys, meshio
print(" ".join(f"{c.type} {len(c.data)}" for c in meshio.read(sys.argv[1]).cells))' "$round/box.vtu") ||
    fail "meshio cannot read the VTU of $dir/convert_mesh"
  [[ $cells == "tetra 48 triangle 48" ]] || fail "meshio reads $cells from the VTU of $dir/convert_mesh"
  echo "$dir: example output as expected"
}

# Configures and builds examples/ with find_package against PREFIX (further arguments go to
# cmake), and checks that it found the package there.
build_example() {
  local prefix=$1 build=$2 found
  shift 2
  cmake -S examples -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >"$build.log" ||
    { cat "$build.log"; fail "examples/ does not configure against $prefix"; }
  found=$(sed -n 's/^meshprobe_DIR:PATH=//p' "$build/CMakeCache.txt")
  [[ $(realpath "$found") == $(realpath "$prefix")/* ]] ||
    fail "find_package took meshprobe from $found, not from $prefix"
  cmake --build "$build"
}

require_files() {
  local root=$1 file
  shift
  for file in "$@"; do
    [[ -e $root/$file ]] || fail "$root/$file is missing"
  done
}

# The programs: one folder each in apps/.
programs=()
for program in apps/*/CMakeLists.txt; do
  program=${program%/CMakeLists.txt}
  programs+=("${program#apps/}")
done
installed_files=("${programs[@]/#/bin/}" include/meshprobe/ReadMesh.h include/meshprobe/MeshLoader.h
                 lib/cmake/meshprobe/meshprobeConfig.cmake
                 lib/cmake/meshprobe/meshprobeConfigVersion.cmake
                 lib/cmake/meshprobe/meshprobeTargets.cmake lib/pkgconfig/meshprobe.pc
                 share/man/man1/meshtool.1.gz share/man/man1/meshprobe.1.gz
                 share/bash-completion/completions/meshtool)

step "package: static install, find_package and pkg-config"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
cmake --install build --prefix "$scratch/static" >/dev/null
require_files "$scratch/static" "${installed_files[@]}" lib/libmeshprobe.a
# The public headers, all of them and nothing else: the internal ones stay in src/.
diff -u <(cd include && find . -type f | sort) <(cd "$scratch/static/include" && find . -type f | sort) ||
  fail "the installed headers are not those of include/"
# Every installed header stands on its own: it includes nothing that stayed in src/.
for header in "$scratch/static/include/meshprobe"/*.h; do
  echo "#include <meshprobe/${header##*/}>" |
    "${CXX:-c++}" -std=c++17 -Wall -Wextra -Wpedantic -Werror -I"$scratch/static/include" \
      -x c++ -fsyntax-only - || fail "the installed ${header##*/} does not compile on its own"
done
build_example "$scratch/static" "$scratch/example-static"
run_examples "$scratch/example-static"
# meshprobe::core asks for C++17 itself: clang 14, whose default is C++14, gets it from the target.
grep -q 'INTERFACE_COMPILE_FEATURES "cxx_std_17"' "$scratch/static/lib/cmake/meshprobe/meshprobeTargets.cmake" ||
  fail "meshprobe::core does not carry C++17 as a usage requirement"
if command -v clang++ >/dev/null; then
  build_example "$scratch/static" "$scratch/example-clang" -DCMAKE_CXX_COMPILER=clang++
  grep -Eq -- '-std=(c|gnu)\+\+17' "$scratch/example-clang/compile_commands.json" ||
    fail "meshprobe::core did not bring C++17 to the example"
  run_examples "$scratch/example-clang"
fi
# A version of another major is refused (SameMajorVersion).
mkdir "$scratch/major"
printf 'cmake_minimum_required(VERSION 3.22)\nproject(major LANGUAGES CXX)\nfind_package(meshprobe 1.0 CONFIG REQUIRED)\n' \
  >"$scratch/major/CMakeLists.txt"
if cmake -S "$scratch/major" -B "$scratch/major/build" -DCMAKE_PREFIX_PATH="$scratch/static" \
  >"$scratch/major.log" 2>&1; then
  fail "find_package(meshprobe 1.0) accepted version 0.2"
fi
export PKG_CONFIG_PATH="$scratch/static/lib/pkgconfig"
[[ $(pkg-config --modversion meshprobe) == 0.2.0 ]] || fail "pkg-config: wrong version"
flags=$(pkg-config --cflags --libs meshprobe)
echo "pkg-config --cflags --libs meshprobe: $flags"
mkdir "$scratch/example-pkgconfig"
for example in query_mesh convert_mesh; do
  "${CXX:-c++}" -O2 -o "$scratch/example-pkgconfig/$example" "examples/$example.cpp" $flags
done
unset PKG_CONFIG_PATH
run_examples "$scratch/example-pkgconfig"
step_done

step "package: Debian packages"
# scripts/make-debs: a shared build for /usr with Debian's flags, and cpack's four packages.
scripts/make-debs "$scratch/deb-build" "$scratch/debs" >"$scratch/make-debs.log" 2>&1 ||
  { cat "$scratch/make-debs.log"; fail "scripts/make-debs failed"; }
debian_packages=(libmeshprobe0 libmeshprobe-dev meshtool python3-meshprobe)
debs=()
for package in "${debian_packages[@]}"; do
  deb=$scratch/debs/${package}_0.2.0_$(dpkg --print-architecture).deb
  [[ -f $deb ]] || fail "scripts/make-debs made no $(basename "$deb")"
  debs+=("$deb")
  dpkg-deb -f "$deb" Package Version Depends Homepage Description
  ! dpkg-deb -f "$deb" Homepage | grep -q example.invalid || fail "$package: Homepage example.invalid"
  dpkg-deb -f "$deb" Maintainer | grep -q '^.* <.*@.*>$' || fail "$package: maintainer line"
done
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# The library in the multiarch directory, with its SONAME and a shlibs entry; the rest each
# depends on it; runtime dependencies computed by dpkg-shlibdeps (libc6), development ones named.
# (Listings are read whole before grep -q looks at them: dpkg-deb fails on a closed pipe.)
listing=$(dpkg-deb -c "${debs[0]}")
grep -q " ./usr/lib/$triplet/libmeshprobe.so.0.2.0$" <<<"$listing" ||
  fail "libmeshprobe0 has no /usr/lib/$triplet/libmeshprobe.so.0.2.0"
[[ $(dpkg-deb --ctrl-tarfile "${debs[0]}" | tar -xO ./shlibs) == "libmeshprobe 0 libmeshprobe0 (>= 0.2.0)" ]] ||
  fail "libmeshprobe0 has no shlibs entry for libmeshprobe.so.0"
for deb in "${debs[@]:1}"; do
  dpkg-deb -f "$deb" Depends | grep -q 'libmeshprobe0 (= 0.2.0)' ||
    fail "$(basename "$deb") does not depend on libmeshprobe0 (= 0.2.0)"
done
for deb in "${debs[0]}" "${debs[2]}" "${debs[3]}"; do
  dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>=' || fail "$(basename "$deb"): no computed dependencies"
  ! dpkg-deb -f "$deb" Depends | grep -q -- '-dev' || fail "$(basename "$deb") depends on a -dev package"
done
dpkg-deb -f "${debs[1]}" Depends | grep -q 'zlib1g-dev' || fail "libmeshprobe-dev lacks zlib1g-dev"
dpkg-deb -f "${debs[1]}" Depends | grep -q 'libtbb-dev' || fail "libmeshprobe-dev lacks libtbb-dev"
dpkg-deb -f "${debs[3]}" Depends | grep -q 'python3-numpy' || fail "python3-meshprobe lacks python3-numpy"
listing=$(dpkg-deb -c "${debs[3]}")
grep -q ' ./usr/lib/python3/dist-packages/meshprobe/_meshprobe\..*\.so$' <<<"$listing" ||
  fail "python3-meshprobe has no compiled module in /usr/lib/python3/dist-packages"
# lintian: no error. The warnings kept are listed in the README.
lintian_status=0
lintian --fail-on error "${debs[@]}" >"$scratch/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root' "$scratch/lintian.log" || true
((lintian_status == 0)) || fail "lintian reports errors (exit $lintian_status)"
unexpected=$(grep -E '^[EW]: ' "$scratch/lintian.log" | grep -v 'maintscript-calls-ldconfig' || true)
[[ -z $unexpected ]] || fail "lintian warnings beyond those the README lists: $unexpected"

# Installed as a user installs them, used, and removed again.
sudo=()
((EUID == 0)) || sudo=(sudo)
for package in "${debian_packages[@]}"; do
  ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    fail "$package is installed already; remove it before this check"
done
remove_packages() {
  "${sudo[@]}" apt-get purge -y -qq -o DPkg::Lock::Timeout=900 "${debian_packages[@]}" >/dev/null
}
trap 'remove_packages; rm -rf "$scratch"' EXIT
(cd "$scratch/debs" && DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq \
  -o DPkg::Lock::Timeout=900 --no-install-recommends "${debs[@]/#$scratch\/debs/.}") >/dev/null
build_example /usr "$scratch/example-deb"
readelf -d "$scratch/example-deb/query_mesh" | grep -q 'NEEDED.*libmeshprobe.so.0' ||
  fail "the example did not link the installed shared library"
run_examples "$scratch/example-deb"
[[ $(pkg-config --modversion meshprobe) == 0.2.0 ]] || fail "pkg-config finds no meshprobe 0.2.0"
for program in /usr/bin/meshtool /usr/bin/meshprobe; do
  ! readelf -d "$program" | grep -Eq 'R(UN)?PATH' || fail "$program carries an RPATH"
done
[[ $(/usr/bin/meshtool query meshes/cube.aneu material 1) == "0 1 2" ]] ||
  fail "/usr/bin/meshtool does not answer a query"
found=$(cd "$scratch" && env -i PATH=/usr/bin:/bin /usr/bin/python3 -c '
import sys, meshprobe
print(meshprobe.__file__, meshprobe.__version__, len(meshprobe.read(sys.argv[1]).elements_by_material(1)))' \
  "$source_dir/meshes/cube.aneu") || fail "/usr/bin/python3 does not import the installed module"
[[ $found == "/usr/lib/python3/dist-packages/meshprobe/__init__.py 0.2.0 3" ]] ||
  fail "the installed module says '$found'"
[[ $(man -w meshtool) == /usr/share/man/man1/meshtool.1.gz ]] ||
  fail "man finds no installed meshtool page (does dpkg exclude /usr/share/man?)"
page=$(MANWIDTH=100 man -P cat meshtool 2>/dev/null)
for section in NAME SYNOPSIS SUBCOMMANDS 'meshtool convert' 'meshtool query' 'EXIT STATUS'; do
  grep -q "^ *$section" <<<"$page" || fail "man meshtool shows no '$section'"
done
man -w meshprobe >/dev/null || fail "man finds no meshprobe page"
completions=$(bash -c 'source /usr/share/bash-completion/completions/meshtool
COMP_WORDS=(meshtool convert in.msh --to ""); COMP_CWORD=4; _meshtool; echo "${COMPREPLY[*]}"')
[[ $completions == *msh*vtu* ]] || fail "the installed completion offers '$completions' after --to"
remove_packages
trap 'rm -rf "$scratch"' EXIT
for package in "${debian_packages[@]}"; do
  ! dpkg-query -W "$package" >/dev/null 2>&1 || fail "$package is still known to dpkg after apt-get purge"
done
[[ ! -e /usr/bin/meshtool ]] || fail "/usr/bin/meshtool is left after apt-get purge"
[[ ! -e /usr/lib/python3/dist-packages/meshprobe ]] ||
  fail "/usr/lib/python3/dist-packages/meshprobe is left after apt-get purge"
step_done

step "package: shared library, its test suite, a moved install"
# The benchmarks are run by hand, not tested: left out. The test suite is most of this step's
# time (7 of its 8 minutes on 2 cores); MESHPROBE_CI_SHARED_TESTS=OFF leaves it out, and
# the installed library is still checked below.
shared_tests=${MESHPROBE_CI_SHARED_TESTS:-ON}
cmake -S . -B "$scratch/shared" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DMESHPROBE_BUILD_BENCH=OFF -DMESHPROBE_BUILD_TESTS="$shared_tests" \
  -DMESHPROBE_BUILD_TOOLS="$shared_tests" >/dev/null
cmake --build "$scratch/shared"
if [[ $shared_tests == ON ]]; then
  ctest --test-dir "$scratch/shared" --output-on-failure -j "$jobs" >"$scratch/ctest.log" ||
    { grep -v ' Passed ' "$scratch/ctest.log"; fail "the test suite fails in the shared build"; }
  grep -E "tests passed, [0-9]+ tests failed" "$scratch/ctest.log"
fi
cmake --install "$scratch/shared" --prefix "$scratch/shared-install" >/dev/null
require_files "$scratch/shared-install" "${installed_files[@]}" lib/libmeshprobe.so.0
if [[ -e $scratch/shared-install/lib/libmeshprobe.a ]]; then
  fail "a static library beside the shared one"
fi
soname=$(readelf -d "$scratch/shared-install/lib/libmeshprobe.so.0.2.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ $soname == libmeshprobe.so.0 ]] || fail "SONAME is '$soname', expected libmeshprobe.so.0"
# The program finds the library through its RPATH, relative to itself, wherever the prefix is.
mv "$scratch/shared-install" "$scratch/shared-moved"
readelf -d "$scratch/shared-moved/bin/meshprobe" | grep -q 'NEEDED.*libmeshprobe.so.0' ||
  fail "the installed program does not use the shared library"
env -u LD_LIBRARY_PATH "$scratch/shared-moved/bin/meshprobe" meshes/cube.aneu >/dev/null ||
  fail "the moved shared install's program does not run"
# So does the Python module, when it is built.
python_package=$(find "$scratch/shared-moved/lib" -path '*/dist-packages/meshprobe' -type d)
if [[ -n $python_package ]]; then
  ldd "$python_package"/_meshprobe*.so | grep -q "libmeshprobe.so.0 => $scratch/shared-moved/lib/" ||
    fail "the installed Python module does not find the moved shared library"
  found=$(env -u LD_LIBRARY_PATH PYTHONPATH="${python_package%/meshprobe}" /usr/bin/python3 -c \
    'import sys, meshprobe
print(meshprobe.__version__, len(meshprobe.read(sys.argv[1]).elements_by_material(1)))' \
    meshes/cube.aneu) || fail "the installed Python module does not load a mesh"
  [[ $found == "0.2.0 3" ]] || fail "the installed Python module says '$found', expected '0.2.0 3'"
fi
build_example "$scratch/shared-moved" "$scratch/example-shared"
readelf -d "$scratch/example-shared/query_mesh" | grep -q 'NEEDED.*libmeshprobe.so.0' ||
  fail "the example did not link the shared library"
run_examples "$scratch/example-shared"
step_done

step "package: subproject"
mkdir "$scratch/consumer"
cat >"$scratch/consumer/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.22)
project(consumer LANGUAGES CXX)
add_subdirectory("$source_dir" meshprobe)
foreach(example query_mesh convert_mesh)
  add_executable(\${example} "$source_dir/examples/\${example}.cpp")
  target_link_libraries(\${example} PRIVATE meshprobe::core)
endforeach()
EOF
cmake -S "$scratch/consumer" -B "$scratch/consumer/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  >/dev/null
# Only the library and the programs (one folder each in apps/) are built, besides the consumer's
# own program: no tests, tools, benchmarks, fuzzers or Python module.
linked=$(ninja -C "$scratch/consumer/build" -t targets all |
  sed -n 's/^[^:]*: [A-Z_]*LINKER__\(.*\)_Release$/\1/p' | sort)
expected=$(printf '%s\n' meshprobe_core query_mesh convert_mesh "${programs[@]}" | sort)
diff -u <(echo "$expected") <(echo "$linked") ||
  fail "the subproject builds other targets than the library and the programs"
if ninja -C "$scratch/consumer/build" -t targets all | grep -q '^install:'; then
  fail "the subproject has install rules"
fi
cmake --build "$scratch/consumer/build"
run_examples "$scratch/consumer/build"
step_done
