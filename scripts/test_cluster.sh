#!/bin/sh
# make test-cluster: an experiment plan run through a real Slurm on this machine.
#
# Starts munged, slurmctld and slurmd for one node on 127.0.0.1 with a slurm.conf generated in a
# temporary directory (Debian's slurm-wlm and munge, installed when missing), plans 1,200
# replications of examples/workshop.FVG (1,200 tasks unchunked, more than Slurm's default
# MaxArraySize of 1001 allows; chunked by default), submits the plan's submit.sh, waits for its
# merge job and compares the merged JSON with the one-machine run byte for byte. The same plan
# goes through GNU parallel, and the wall times of the three are printed. Every daemon it started
# is stopped by its process id on every way out; the temporary directory is removed unless the
# test failed (then its logs are named) or FV_CLUSTER_KEEP=1.
#
# Usage: sh scripts/test_cluster.sh [BUILD_DIR]   (as root: slurmd starts the jobs)
# Environment: FV_CLUSTER_CPUS, the node's job slots (default 16: the jobs are short and mostly
# wait for Slurm, so the node may hold more than the cores); FV_CLUSTER_CHUNK, replications per
# task (default 12: 100 array tasks; Slurm starts a few jobs a second, so a chunk should hold
# seconds of work); FV_CLUSTER_TIMEOUT, seconds for the jobs (default 600);
# FV_CLUSTER_REPLICATIONS (default 1200); FV_CLI, the program to test (default the build's).
set -eu

build=${1:-build}
cpus=${FV_CLUSTER_CPUS:-16}
chunk=${FV_CLUSTER_CHUNK:-12}
timeout=${FV_CLUSTER_TIMEOUT:-600}
replications=${FV_CLUSTER_REPLICATIONS:-1200}
here=$(cd "$(dirname "$0")/.." && pwd)
# The program under test: the build's, or an installed one named by FV_CLI.
cli=${FV_CLI:-"$here/$build/src/cli/flowvantage-cli"}
model="$here/examples/workshop.FVG"

say() { printf 'test-cluster: %s\n' "$*"; }
fail() {
    printf 'test-cluster: FAILED: %s\n' "$*" >&2
    failed=1
    exit 1
}

case "$cli" in
/*) ;;
*) cli=$(command -v "$cli" || echo "$cli") ;;
esac
[ -x "$cli" ] || { say "no $cli: build first (make build), or name it in FV_CLI" >&2; exit 2; }
[ -f "$model" ] || { say "no $model" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
    say "needs root (slurmd starts the jobs, munged and slurmctld run as this user)" >&2
    exit 2
fi

# The packages, from Debian, when a command is missing. Another apt may hold the lock: wait for it.
missing=""
for c in munged mungekey munge sbatch squeue scontrol sinfo slurmctld slurmd parallel; do
    command -v "$c" >/dev/null 2>&1 || missing="$missing $c"
done
if [ -n "$missing" ]; then
    say "missing:$missing; installing slurm-wlm, munge and parallel"
    tries=0
    until DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        slurm-wlm munge parallel >/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -lt 30 ] || { say "apt-get install failed" >&2; exit 2; }
        # The lock is held (or the lists are stale): update once, then wait for the lock.
        [ "$tries" -eq 1 ] && DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null || true
        while fuser /var/lib/dpkg/lock-frontend >/dev/null 2>&1; do sleep 1; done
    done
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/fv-cluster.XXXXXX")
chmod 700 "$work"
failed=0
munged_pid="" ctld_pid="" slurmd_pid=""

# Stops a daemon by its pid: TERM, then KILL after 20 s.
stop() {
    pid=$1
    [ -n "$pid" ] || return 0
    kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    n=0
    while kill -0 "$pid" 2>/dev/null && [ "$n" -lt 200 ]; do
        sleep 0.1
        n=$((n + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        say "process $pid did not stop; killing it"
        kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
}

cleanup() {
    status=$?
    trap - EXIT INT TERM
    stop "$slurmd_pid"
    stop "$ctld_pid"
    stop "$munged_pid"
    if [ "$status" -ne 0 ] || [ "$failed" -ne 0 ] || [ "${FV_CLUSTER_KEEP:-0}" = 1 ]; then
        say "the daemons' logs and the plans are kept in $work"
    else
        rm -rf "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits until the command succeeds, at most the given seconds; false after that.
wait_for() {
    seconds=$1
    shift
    deadline=$(($(date +%s) + seconds))
    until "$@" >/dev/null 2>&1; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# munge with a key of its own and a socket in the temporary directory.
mungekey --create --keyfile="$work/munge.key" >/dev/null
chmod 600 "$work/munge.key"
munged -F -f --key-file="$work/munge.key" --socket="$work/munge.socket" \
    --pid-file="$work/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munged.seed" \
    >"$work/munged.out" 2>&1 &
munged_pid=$!
wait_for 20 sh -c "munge -S '$work/munge.socket' -n | unmunge -S '$work/munge.socket'" ||
    fail "munged did not answer within 20 s (see $work/munged.log)"

host=$(hostname -s)
ctld_port=$(free_port)
slurmd_port=$(free_port)
mkdir -p "$work/state" "$work/spool"
cat >"$work/slurm.conf" <<EOF
ClusterName=fvtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge.socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
ReturnToService=2
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SlurmdParameters=config_overrides
NodeName=fvnode NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=fvtest Nodes=fvnode Default=YES MaxTime=INFINITE State=UP
EOF
SLURM_CONF="$work/slurm.conf"
export SLURM_CONF
slurmctld -D -f "$SLURM_CONF" >"$work/slurmctld.out" 2>&1 &
ctld_pid=$!
slurmd -D -N fvnode -f "$SLURM_CONF" >"$work/slurmd.out" 2>&1 &
slurmd_pid=$!
node_idle() { [ "$(sinfo -h -N -n fvnode -o %t 2>/dev/null)" = idle ]; }
wait_for 60 node_idle ||
    fail "the node did not become idle within 60 s (see $work/slurmctld.log, $work/slurmd.log)"
say "Slurm is up: one node of $cpus CPUs (slurmctld $ctld_pid, slurmd $slurmd_pid, munged $munged_pid)"

# One machine.
t0=$(now)
"$cli" experiment "$model" --replications "$replications" --json "$work/one.json"
t1=$(now)
one=$(elapsed "$t0" "$t1")

# A plan without chunks would not fit Slurm's default array size.
"$cli" experiment plan "$model" --dir "$work/unchunked" --replications "$replications" \
    --chunk 1 >/dev/null
"$cli" experiment plan "$model" --dir "$work/default" --replications "$replications" >/dev/null
default=$(wc -l <"$work/default/tasks.txt")
[ "$default" -le 1000 ] || fail "the plan has $default tasks by default, more than 1000"
unchunked=$(wc -l <"$work/unchunked/tasks.txt")
[ "$unchunked" -gt 1001 ] || fail "the unchunked plan has $unchunked tasks, not more than 1001"

# GNU parallel.
"$cli" experiment plan "$model" --dir "$work/parallel" --replications "$replications" \
    --chunk "$chunk" >/dev/null
t0=$(now)
parallel --halt now,fail=1 <"$work/parallel/tasks.txt"
"$cli" experiment merge "$work/parallel" --json "$work/parallel.json"
t1=$(now)
par=$(elapsed "$t0" "$t1")
cmp "$work/one.json" "$work/parallel.json" || fail "GNU parallel's merge differs from the one-machine run"

# Slurm: submitted from a directory of its own, which must stay empty (the logs go to the plan).
"$cli" experiment plan "$model" --dir "$work/slurm" --replications "$replications" --slurm \
    --chunk "$chunk" >"$work/plan.out"
tasks=$(wc -l <"$work/slurm/tasks.txt")
[ "$tasks" -le 1000 ] || fail "the chunked plan has $tasks tasks"
mkdir "$work/submit"
t0=$(now)
(cd "$work/submit" && sh "$work/slurm/submit.sh") >"$work/submit.out" ||
    fail "submit.sh failed: $(cat "$work/submit.out")"
merge_job=$(sed -n 's/^tasks: job [0-9]*; merge: job \([0-9]*\)$/\1/p' "$work/submit.out")
[ -n "$merge_job" ] || fail "submit.sh named no merge job: $(cat "$work/submit.out")"
job_state() { scontrol show job "$merge_job" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p'; }
merge_done() {
    case "$(job_state)" in
    COMPLETED | FAILED | CANCELLED | TIMEOUT | NODE_FAIL | OUT_OF_MEMORY | BOOT_FAIL | DEADLINE) return 0 ;;
    PENDING)
        # A task that failed leaves the merge waiting for ever.
        scontrol show job "$merge_job" | grep -q 'Reason=DependencyNeverSatisfied' && return 0
        return 1
        ;;
    *) return 1 ;;
    esac
}
wait_for "$timeout" merge_done || fail "the merge job $merge_job did not end within $timeout s"
t1=$(now)
slurm=$(elapsed "$t0" "$t1")
[ "$(job_state)" = COMPLETED ] ||
    fail "the merge job $merge_job ended $(job_state) (see $work/slurm/logs)"
cmp "$work/one.json" "$work/slurm/summary.json" || fail "Slurm's merge differs from the one-machine run"
[ -z "$(ls -A "$work/submit")" ] || fail "files were left in the submit directory: $(ls "$work/submit")"
logs=$(ls "$work/slurm/logs" | wc -l)

say "$replications replications: one machine $one s; GNU parallel $par s ($tasks tasks of $chunk);" \
    "Slurm $slurm s ($tasks array tasks on $cpus slots, $logs logs in the plan;" \
    "unchunked $unchunked tasks, by default $default)"
say "passed: Slurm and GNU parallel merge to the bytes of the one-machine run"
