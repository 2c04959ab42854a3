#!/usr/bin/env bash
# Sets up a Debian machine for this project, builds it, and then runs the
# program ("run"), the test suite ("test") or nothing more ("build").
# Installs only the packages that are missing; safe to run again.
# Warnings are errors. ZYN_BUILD_DIR (default build/), ZYN_BUILD_TYPE (default
# RelWithDebInfo) and ZYN_CMAKE_ARGS choose another build; CC and CXX another
# compiler for a new build folder.
set -euo pipefail

mode=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZYN_BUILD_DIR:-$top/build}
jobs=$(nproc 2>/dev/null || echo 4)

packages=(
  g++ make cmake pkg-config
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev libqt6svg6 qt6-qpa-plugins
  fonts-dejavu-core
  clang libclang-rt-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE="${ZYN_BUILD_TYPE:-RelWithDebInfo}" -DZYN_WERROR=ON ${ZYN_CMAKE_ARGS:-}
cmake --build "$build" -j "$jobs"

case "$mode" in
  run)   exec "$build/app/zynconfig" ;;
  test)  QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j "$jobs" ;;
  build) ;;
  *)     echo "usage: $0 [build|run|test]" >&2; exit 2 ;;
esac
