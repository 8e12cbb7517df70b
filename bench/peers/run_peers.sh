#!/bin/sh
# Runs the peer tandem (bench/tandem_model.h: Poisson arrivals mean 5, K normal(4, 1) stations,
# tick 0.2, 200,000 time units) with flowvantage-cli, SimPy 2 (python3-simpy) and SimPy 3
# (python3-simpy3), alternating the three in every round, pinned to one processor, and prints
# the median wall time, station visits per second and the ratios to each SimPy.
# Usage: bench/peers/run_peers.sh [BUILD_DIR [ROUNDS [CPU]]]  (defaults: build, 5, 2)
# With FV_BASE_CLI set to another flowvantage-cli (an earlier build), that one runs in the same
# rounds too, as "fv-base", and the ratio of the two builds is printed.
# The SimPy packages are not part of the build's set-up: when one is missing the script installs
# it with apt-get if it runs as root, and otherwise says which package to install.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
rounds=${2:-5}
cpu=${3:-2}
cli=$build/src/cli/flowvantage-cli
corpus=$build/bench/fv_model_corpus
python=/usr/bin/python3 # Debian's interpreter, which sees the Debian packages
base=${FV_BASE_CLI:-}
for tool in "$cli" "$corpus" ${base:+"$base"}; do
    [ -x "$tool" ] || { echo "run_peers: $tool is not built" >&2; exit 2; }
done
need() { # module package
    "$python" -c "import $1" 2>/dev/null && return 0
    if [ "$(id -u)" -eq 0 ]; then
        apt-get install -y "$2" >/dev/null 2>&1 || true
    fi
    "$python" -c "import $1" 2>/dev/null && return 0
    echo "run_peers: missing Debian package $2 (apt-get install $2)" >&2
    return 1
}
have2=1; need SimPy.Simulation python3-simpy || have2=0
have3=1; need simpy python3-simpy3 || have3=0
pin="taskset -c $cpu"
command -v taskset >/dev/null || pin=

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for k in 1 5 20; do
    "$corpus" tandem "$k" "$work/tandem$k.FVG"
done

# Wall seconds of a command (its output kept in $work/out).
timed() {
    start=$(date +%s.%N)
    "$@" >"$work/out" 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
visits_fv() { # the sum of the stations' completed counts in the run report
    "$python" -c "import json,sys; d=json.load(open(sys.argv[1])); print(sum(b['completed'] for b in d['blocks'] if b['kind']=='Process'))" "$1"
}

for r in $(seq 1 "$rounds"); do
    for k in 1 5 20; do
        t=$(timed $pin "$cli" run "$work/tandem$k.FVG" --json "$work/fv$k.json" --work-dir "$work")
        echo "fv $k $t $(visits_fv "$work/fv$k.json")" >>"$work/times"
        if [ -n "$base" ]; then
            t=$(timed $pin "$base" run "$work/tandem$k.FVG" --json "$work/base$k.json" --work-dir "$work")
            echo "fv-base $k $t $(visits_fv "$work/base$k.json")" >>"$work/times"
        fi
        if [ $have2 -eq 1 ]; then
            t=$(timed $pin "$python" "$here/tandem_simpy2.py" "$k")
            echo "simpy2 $k $t $(cat "$work/out")" >>"$work/times"
        fi
        if [ $have3 -eq 1 ]; then
            t=$(timed $pin "$python" "$here/tandem_simpy3.py" "$k")
            echo "simpy3 $k $t $(cat "$work/out")" >>"$work/times"
        fi
    done
done

"$python" - "$work/times" "$rounds" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
med = {}
for tool, k, t, v in rows:
    med.setdefault((tool, int(k)), ([], int(v)))[0].append(float(t))
print("median of %s rounds, pinned, alternating" % sys.argv[2])
print("%-8s %3s %10s %10s %14s" % ("tool", "K", "seconds", "visits", "visits/s"))
rate = {}
for (tool, k), (times, visits) in sorted(med.items(), key=lambda x: (x[0][1], x[0][0])):
    s = statistics.median(times)
    rate[(tool, k)] = visits / s
    print("%-8s %3d %10.3f %10d %14.0f" % (tool, k, s, visits, visits / s))
for k in (1, 5, 20):
    for tool in ("fv", "fv-base"):
        for peer in ("simpy2", "simpy3"):
            if (tool, k) in rate and (peer, k) in rate:
                print("K = %2d: %s / %s = %.1fx" % (k, tool, peer, rate[(tool, k)] / rate[(peer, k)]))
    if ("fv", k) in rate and ("fv-base", k) in rate:
        print("K = %2d: fv / fv-base = %.2fx" % (k, rate[("fv", k)] / rate[("fv-base", k)]))
PY
