#!/bin/sh
# Installs the Debian packages the build needs, when any is missing. Safe to run again: with
# everything present it only asks dpkg and returns. FV_BUILD_GUI=OFF: only what the Qt-free
# build needs (no Qt, no clang).
set -eu
# The command-line runner and its tests need the first list; the desktop program, the formatting and
# the fuzzing (clang) the second, left out when FV_BUILD_GUI=OFF (a cluster node: `make test-cli`).
PACKAGES="g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev parallel python3-pandas dpkg-dev file pybind11-dev python3-dev python3-pytest python3-matplotlib"
if [ "${FV_BUILD_GUI:-ON}" != "OFF" ]; then
    PACKAGES="$PACKAGES clang-format clang-14 clang-tidy-14 libclang-rt-14-dev llvm-14 qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev fonts-liberation2 libgl-dev"
fi
if [ -n "${FV_EXTRA_PACKAGES:-}" ]; then
    PACKAGES="$PACKAGES $FV_EXTRA_PACKAGES"
fi
missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "These Debian packages are missing and I am not root and have no sudo:$missing" >&2
    exit 1
fi
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
