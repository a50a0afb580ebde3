#!/usr/bin/env bash
# Builds the whole suite for another host and runs it there, through an
# emulator, the same way by hand and in CI:
#   scripts/cross-test.sh s390x     big-endian Linux on s390x, under qemu
#   scripts/cross-test.sh windows   64-bit Windows (mingw-w64), under wine
# Further arguments go to CMake's configure step (-DTQ_WERROR=ON, say). The
# Debian packages the target needs are installed when they are missing. The
# build folder is build-TARGET, or $TQ_CROSS_BUILD.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-}
shift || true
case $target in
  s390x)
    packages=(g++-s390x-linux-gnu qemu-user googletest)
    toolchain=cmake/s390x-linux.cmake
    ;;
  windows)
    packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest)
    toolchain=cmake/windows-x86_64.cmake
    ;;
  *)
    echo "usage: $0 s390x|windows [cmake configure arguments]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
command -v cmake >/dev/null || missing+=(cmake)
command -v make >/dev/null || missing+=(make)
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build=${TQ_CROSS_BUILD:-build-$target}
jobs=$(nproc)

if [ "$target" = windows ]; then
  # A fresh wine folder for this run, and one wine server kept running for it:
  # without it every program start under ctest pays for starting wine anew.
  # Building needs it too, since the test list is read from the built program.
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/tq-wine.XXXXXX")
  export WINEPREFIX=$scratch/prefix
  export WINEDEBUG=-all
  # No display, and no offer to fetch Mono or Gecko.
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  mkdir -p "$WINEPREFIX"
  stopWine() {
    wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
  }
  trap stopWine EXIT
  wineserver -p
  wine wineboot >/dev/null 2>&1
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build" --parallel "$jobs"
repeat=()
if [ "$target" = windows ]; then
  # Wine on a loaded machine now and then fails to start a program at all (a
  # unit test that fails in a hundredth of a second with no output): such a
  # test is run again, up to three times in all.
  repeat=(--repeat until-pass:3)
fi
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" "${repeat[@]}"
