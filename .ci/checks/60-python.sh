#!/usr/bin/env bash
# The Python package as pip installs it: `pip install --no-build-isolation .` from a clean clone,
# into a virtual environment of Debian's /usr/bin/python3 that sees Debian's packages (NumPy,
# meshio, setuptools; there is no package index), builds a wheel with the compiled module and
# installs it; there `import meshprobe` works from the environment, with the CMake project's
# version, and so do the meshio plugin and `python3 -m meshprobe`. (The Debian package of the
# module is checked in 40-package.sh.)
set -Eeuo pipefail
cd "$(dirname "$0")/../.."
source .ci/step.sh
trap 'echo "60-python.sh: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

source_dir=$PWD
scratch=$(mktemp -d "${TMPDIR:-/tmp}/meshprobe-python.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "60-python.sh: $*" >&2
  exit 1
}

step "python: pip install into a virtual environment"
version=$(sed -n '/^project(meshprobe/,/)/s/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
[[ -n $version ]] || fail "no project version in CMakeLists.txt"
git clone --quiet "$source_dir" "$scratch/clone"
/usr/bin/python3 -m venv --system-site-packages "$scratch/env"
(cd "$scratch/clone" && "$scratch/env/bin/pip" wheel --no-build-isolation --no-deps -w "$scratch/wheels" .) \
  >"$scratch/wheel.log" 2>&1 || { cat "$scratch/wheel.log"; fail "pip wheel failed"; }
wheel=$(find "$scratch/wheels" -name "meshprobe-$version-*.whl")
[[ -f $wheel ]] || fail "no wheel meshprobe-$version-*.whl: $(ls "$scratch/wheels")"
[[ $wheel != *-none-any.whl ]] || fail "the wheel is not platform-specific: $wheel"
/usr/bin/python3 -m zipfile -l "$wheel" | grep -q 'meshprobe/_meshprobe\..*\.so' ||
  fail "the wheel holds no compiled module"
(cd "$scratch/clone" && "$scratch/env/bin/pip" install --no-build-isolation .) >"$scratch/pip.log" 2>&1 ||
  { cat "$scratch/pip.log"; fail "pip install failed"; }
[[ -z $(cd "$scratch/clone" && git status --porcelain) ]] ||
  fail "pip install left files in the clone that .gitignore does not name"
cp meshes/cube.aneu "$scratch/cube.aneu"
found=$(cd "$scratch" && env -i PATH=/usr/bin:/bin "$scratch/env/bin/python" -c '
import meshio, meshprobe
meshprobe.register_meshio()
mesh = meshio.read("cube.aneu")
print(meshprobe.__file__, meshprobe.__version__, len(mesh.points), *(len(c.data) for c in mesh.cells))') ||
  fail "the installed module does not import or read through meshio"
expected="$scratch/env/lib/python3.$(/usr/bin/python3 -c 'import sys; print(sys.version_info.minor)')"
expected+="/site-packages/meshprobe/__init__.py $version 8 6 12"
[[ $found == "$expected" ]] || fail "the installed module says '$found', expected '$expected'"
(cd "$scratch" && "$scratch/env/bin/python" -m meshprobe convert cube.aneu cube.vtu &&
  "$scratch/env/bin/python" -m meshprobe convert cube.vtu back.aneu) >/dev/null ||
  fail "python3 -m meshprobe convert failed"
[[ $(sed -n 1p "$scratch/back.aneu") == "8 3" ]] || fail "the converted mesh has another node table"
"$scratch/env/bin/python" -m meshprobe --help | grep -q '^usage: python3 -m meshprobe ' ||
  fail "python3 -m meshprobe --help does not name itself so"
echo "python: pip installed meshprobe $version into a virtual environment: $found"
step_done
