#!/usr/bin/env bash
# Runs deploy/slurm/corvane-array.sbatch for real: starts a munge daemon and a local Slurm
# controller and node (Debian's packages, profile "slurm" of install-deps.sh), submits a 4-task
# array over one inbox of FILES files and checks that every file was converted, archived and
# logged exactly once across the four run logs. Not part of `make test`: `make test-slurm`.
#   scripts/test-slurm.sh BUILD_DIR
# The node declares 4 CPUs (SlurmdParameters=config_overrides) so the 4 tasks run at once on a
# smaller machine; process tracking and task plugins are ones that need no systemd.
set -euo pipefail

build=${1:-build}
corvane=$(realpath "$build/src/corvane")
repo=$(cd "$(dirname "$0")/.." && pwd)
files=${FILES:-400}
work=$(mktemp -d /tmp/corvane-slurm.XXXXXX)
host=$(hostname -s)
pids=()

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for f in "$work/slurmctld.pid" "$work/slurmd.pid"; do
    [ -s "$f" ] && kill "$(cat "$f")" 2>/dev/null || true
  done
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# munge: a key of our own and a daemon on a socket of our own.
mkdir -p "$work/munge"
chown munge:munge "$work/munge" 2>/dev/null || true
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chown munge:munge "$work/munge/munge.key" 2>/dev/null || true
chmod 0400 "$work/munge/munge.key"
socket="$work/munge/munge.socket"
munged --force --key-file="$work/munge/munge.key" --socket="$socket" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" \
  --seed-file="$work/munge/munged.seed"
pids+=("$(cat "$work/munge/munged.pid")")

mkdir -p "$work/state" "$work/spool"
cat > "$work/slurm.conf" <<CONF
ClusterName=corvanetest
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldPort=${SLURMCTLD_PORT:-16817}
SlurmdPort=${SLURMD_PORT:-16818}
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SlurmdParameters=config_overrides
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
NodeName=$host CPUs=4 State=UNKNOWN
PartitionName=corvane Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm.conf"
slurmctld
slurmd
for _ in $(seq 100); do
  sinfo -h -o '%T' 2>/dev/null | grep -qE '^(idle|mixed)' && break
  sleep 0.2
done
sinfo

# One inbox, FILES files, a spec with one CSV output.
lab="$work/lab"
mkdir -p "$lab/inbox"
cat > "$work/spec.json" <<'SPEC'
{"id": "slurm", "version": "1", "source": {"format": "csv"},
 "outputs": [{"name": "o", "target": {"format": "csv", "columns": [{"name": "id"}]}}]}
SPEC
for i in $(seq -w 1 "$files"); do printf 'id\n%s\n' "$i" > "$lab/inbox/f$i.csv"; done

start=$(date +%s.%N)
CORVANE="$corvane" MIN_AGE=0s sbatch --wait --array=0-3 --chdir="$work" \
  "$repo/deploy/slurm/corvane-array.sbatch" "$lab" "$work/spec.json" 2
end=$(date +%s.%N)

fail() { echo "test-slurm: $*" >&2; exit 1; }
logs=("$lab"/logs/run-*.jsonl)
[ ${#logs[@]} -eq 4 ] || fail "expected 4 run logs, found ${#logs[@]}"
lines=$(cat "${logs[@]}" | wc -l)
distinct=$(cat "${logs[@]}" | sed 's/^{"input_file":"\([^"]*\)".*/\1/' | sort -u | wc -l)
failed=$(cat "${logs[@]}" | grep -c '"status":"failed"' || true)
[ "$lines" -eq "$files" ] || fail "$lines run-log lines for $files files"
[ "$distinct" -eq "$files" ] || fail "$distinct distinct inputs logged for $files files"
[ "$failed" -eq 0 ] || fail "$failed failed records"
[ "$(ls "$lab/outbox" | wc -l)" -eq "$files" ] || fail "outputs missing or doubled"
[ "$(ls "$lab/archive" | wc -l)" -eq "$files" ] || fail "originals missing or doubled in the archive"
[ -z "$(ls "$lab/inbox")" ] || fail "files left in the inbox"
for log in "${logs[@]}"; do echo "$(basename "$log"): $(wc -l < "$log") file(s)"; done
printf 'test-slurm: %d files through a 4-task array, each converted, archived and logged once (%.1f s)\n' \
  "$files" "$(echo "$end - $start" | bc)"
