#!/bin/sh
# Compares the JSON run reports of two flowvantage-cli builds byte for byte over a corpus: every
# example model and 12 variants of each (3 seeds, with and without --no-variance) and random
# models (2 seeds each, both ways), written by fv_model_corpus; and the critical path of every
# model for each process time. Exit status 0 only when every
# report and every exit status agree. Usage:
#   scripts/compare_reports.sh REFERENCE_CLI NEW_CLI [CORPUS_TOOL [RANDOM_COUNT]]
# CORPUS_TOOL defaults to build/bench/fv_model_corpus, RANDOM_COUNT to 300.
set -eu
ref=$(realpath "$1")
new=$(realpath "$2")
tool=$(realpath "${3:-build/bench/fv_model_corpus}")
count=${4:-300}
examples=$(realpath "$(dirname "$0")/../examples")
work=$(mktemp -d)
trap '[ -n "${keep:-}" ] || rm -rf "$work"' EXIT
"$tool" "$work/models" "$examples" "$count" >/dev/null
mkdir -p "$work/ref" "$work/new" "$work/wd"

# One line per run: model file, seed, extra option.
for m in "$work"/models/*.FVG; do
    f=$(basename "$m")
    case $f in
    random_*) seeds="1 2718281" ;;
    *) seeds="1 7 123456" ;;
    esac
    for s in $seeds; do
        echo "$f $s -"
        echo "$f $s --no-variance"
    done
    for t in fast normal slow; do
        echo "$f $t path"
    done
done >"$work/runs"

cat >"$work/one.sh" <<'ONE'
#!/bin/sh
# $1 model, $2 seed, $3 option ("-" for none); or $2 a process time and $3 "path" for the
# critical path view. Runs both builds, prints DIFF lines.
cd "$W/models"
if [ "$3" = path ]; then
    key="$1.path.$2"
    "$REF" report "$1" --view critical-path --path-time "$2" --format json >"$W/ref/$key" 2>&1; echo "exit $?" >>"$W/ref/$key"
    "$NEW" report "$1" --view critical-path --path-time "$2" --format json >"$W/new/$key" 2>&1; echo "exit $?" >>"$W/new/$key"
    if cmp -s "$W/ref/$key" "$W/new/$key"; then
        rm -f "$W/ref/$key" "$W/new/$key"
    else
        echo "DIFF $1 critical path $2 (kept in $W)"
    fi
    exit 0
fi
opt=$3
[ "$opt" = "-" ] && opt=
key="$1.$2$opt"
# A work directory of its own: the diagnosis copies of parallel runs must not meet.
wd=$(mktemp -d "$W/wd/XXXXXX")
"$REF" run "$1" --seed "$2" $opt --yes --json - --work-dir "$wd" >"$W/ref/$key" 2>&1; echo "exit $?" >>"$W/ref/$key"
"$NEW" run "$1" --seed "$2" $opt --yes --json - --work-dir "$wd" >"$W/new/$key" 2>&1; echo "exit $?" >>"$W/new/$key"
if cmp -s "$W/ref/$key" "$W/new/$key"; then
    rm -f "$W/ref/$key" "$W/new/$key"
else
    echo "DIFF $1 --seed $2 $opt (kept in $W)"
fi
rm -rf "$wd"
ONE
chmod +x "$work/one.sh"
total=$(wc -l <"$work/runs")
W=$work REF=$ref NEW=$new xargs -P "$(nproc)" -L 1 "$work/one.sh" <"$work/runs" >"$work/diffs" || true
bad=$(grep -c '^DIFF' "$work/diffs" || true)
head -20 "$work/diffs"
echo "$total report pairs compared (run reports and critical paths), $bad differ"
[ "$bad" -eq 0 ] || { keep=1; echo "reports that differ are in $work"; exit 1; }
