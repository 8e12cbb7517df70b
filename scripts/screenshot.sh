#!/bin/sh
# Takes a picture of the desktop program without a screen: starts it on Qt's offscreen platform
# with an example model, runs the model and saves the main window as a PNG file.
#   scripts/screenshot.sh [MODEL [PICTURE]]
# defaults: examples/office_day.FVG and docs/screenshot.png; BUILD names the build directory
# (default build). The program's settings and diagnosis copies go to a temporary work directory.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# Relative names from the repository's top, so the model's name in the picture is short.
cd "$root"
build=${BUILD:-build}
model=${1:-examples/office_day.FVG}
picture=${2:-docs/screenshot.png}
program=$build/src/app/flowvantage
if [ ! -x "$program" ]; then
    echo "screenshot: $program is not built; run 'make build' first" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$(dirname "$picture")"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work "$program" --screenshot "$picture" \
    --open "$model" --run "$work"
echo "screenshot: $picture"
