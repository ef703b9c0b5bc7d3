#!/usr/bin/env bash
# The Python package as the Debian package installs it: under /usr/lib/python3.X/dist-packages,
# imported by Debian's /usr/bin/python3 from the extracted package alone (not from the build
# tree), reading a sample mesh; and the package recommends what the module needs at run time.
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

step "python: the module in the Debian package"
# build/ is the README test command's build, with the module in it.
[[ -d build/python/meshprobe ]] || fail "build/ has no Python package (MESHPROBE_PYTHON off?)"
cpack --config build/CPackConfig.cmake -G DEB -B "$scratch/deb" >"$scratch/cpack.log" ||
  { cat "$scratch/cpack.log"; fail "cpack -G DEB failed"; }
deb=$(find "$scratch/deb" -maxdepth 1 -name 'meshprobe_*.deb')
dpkg-deb -f "$deb" Recommends | grep -q 'python3-numpy' || fail "the package does not recommend python3-numpy"
dpkg-deb -x "$deb" "$scratch/root"
site=$(/usr/bin/python3 -c 'import sys; print(f"usr/lib/python3.{sys.version_info.minor}/dist-packages")')
[[ -f $scratch/root/$site/meshprobe/__init__.py ]] || fail "no meshprobe package in /$site"
ls "$scratch/root/$site/meshprobe/"_meshprobe.*.so >/dev/null || fail "no compiled module in /$site"
/usr/bin/python3 -c "import sys; sys.exit('/$site' not in sys.path)" ||
  fail "/$site is not on /usr/bin/python3's path"
(cd "$scratch" && env -i PATH="$PATH" PYTHONPATH="$scratch/root/$site" /usr/bin/python3 -c "
import meshprobe
assert meshprobe.__file__.startswith('$scratch/root/'), meshprobe.__file__
mesh = meshprobe.read('$source_dir/meshes/cube.aneu')
print('python: the packaged module reads', mesh)
") || fail "the packaged module does not import and read"
step_done
