#!/usr/bin/env bash
# N corvane tasks over one shared inbox, as a Slurm array job:
#   sbatch --array=0-3 deploy/slurm/corvane-array.sbatch /shared/lab /shared/spec.json
# Every task runs `corvane watch --once` over the same directories. Each file is handled by one
# task: a task claims a file (a byte-range lock on the inbox's claims lock file) before opening
# it, and the file system (local, or NFSv4 for several nodes) grants that lock to one task only.
# A task that dies (scancel, node failure) gives its claims up with it: files it held are taken
# by the next pass. Each task writes its own run log, named by job and task, because appends from
# several NFS clients to one file are not atomic.
#SBATCH --job-name=corvane
#SBATCH --cpus-per-task=1
#SBATCH --ntasks=1
#SBATCH --output=%x-%A_%a.out
set -euo pipefail

lab=${1:?usage: corvane-array.sbatch LAB_DIR SPEC [WORKERS]}
spec=${2:?usage: corvane-array.sbatch LAB_DIR SPEC [WORKERS]}
workers=${3:-${SLURM_CPUS_PER_TASK:-1}}
corvane=${CORVANE:-corvane}
task=${SLURM_ARRAY_TASK_ID:-0}
job=${SLURM_ARRAY_JOB_ID:-${SLURM_JOB_ID:-local}}

mkdir -p "$lab/logs"
exec "$corvane" watch --once --min-age "${MIN_AGE:-5s}" \
  --spec "$spec" --in "$lab/inbox" --out "$lab/outbox" \
  --archive "$lab/archive" --error "$lab/error" \
  --workers "$workers" \
  --runlog "$lab/logs/run-$job-$task.jsonl"
