#!/bin/sh
# Takes a picture of the desktop program without a screen: starts it on Qt's offscreen platform
# with an example model, runs the model and saves the main window as a PNG file.
#   scripts/screenshot.sh [MODEL [PICTURE [OPTION ...]]]
# defaults: examples/office_day.FVG and docs/screenshot.png; the options go to the program
# (--window WHAT for the picture of one window, --presentation for Presentation Graphics).
#   scripts/screenshot.sh --windows
# takes the pictures of the result windows in docs/ (docs/window-*.png).
# BUILD names the build directory (default build). The program's settings and diagnosis copies go
# to a temporary work directory.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# Relative names from the repository's top, so the model's name in the picture is short.
cd "$root"
build=${BUILD:-build}
program=$build/src/app/flowvantage
if [ ! -x "$program" ]; then
    echo "screenshot: $program is not built; run 'make build' first" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

picture() {
    model=$1
    file=$2
    shift 2
    mkdir -p "$(dirname "$file")"
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work "$program" --screenshot "$file" \
        --open "$model" --run "$@" "$work"
    echo "screenshot: $file"
}

if [ "${1:-}" = "--windows" ]; then
    picture examples/workshop.FVG docs/window-table.png --window table
    picture examples/paperwork.FVG docs/window-summary.png --window summary
    picture examples/paperwork.FVG docs/window-summary-presentation.png --window summary \
        --presentation
    picture examples/shop.FVG docs/window-statistics.png --window "statistics:Till 1"
    picture examples/workshop.FVG docs/window-resource-use.png --window resource-use
    picture examples/workshop.FVG docs/window-resource-list.png --window resource-list:Repair
    picture examples/call_centre.FVG docs/window-charts.png --window charts
    picture examples/assembly_line.FVG docs/window-parts-on-hand.png \
        --window "parts:Final assembly"
    picture examples/paperwork.FVG docs/window-critical-path.png --window critical-path
    exit 0
fi
model=${1:-examples/office_day.FVG}
file=${2:-docs/screenshot.png}
[ $# -gt 2 ] && shift 2 || set --
picture "$model" "$file" "$@"
