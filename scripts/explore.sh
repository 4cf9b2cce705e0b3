#!/usr/bin/env bash
# Plays the explorer's seeds FIRST to FIRST+COUNT-1, each of STEPS actions (300 unless given), JOBS
# at a time (as many as there are cores unless given), on the release build; prints each failing
# seed with its shrunk script. Exits 1 when any seed failed.
#   bash scripts/explore.sh FIRST COUNT [STEPS] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ] || ! [[ "$1" =~ ^[0-9]+$ && "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: bash scripts/explore.sh FIRST COUNT [STEPS] [JOBS]" >&2
  exit 2
fi
first=$1
count=$2
steps=${3:-300}
jobs=${4:-$(nproc)}

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target quillvorn >/dev/null

program=build/release/src/quillvorn
out=build/explore
mkdir -p "$out"
started=$(date +%s)
export program steps out
seq "$first" $((first + count - 1)) | xargs -P "$jobs" -I{} sh -c \
  '"$program" --explore {} --steps "$steps" --out "$out" >"$out/{}.log" 2>&1; echo $? >"$out/{}.rc"'

failed=0
for seed in $(seq "$first" $((first + count - 1))); do
  rc=$(cat "$out/$seed.rc")
  rm -f "$out/$seed.rc"
  if [ "$rc" = 0 ]; then
    rm -f "$out/$seed.log"
    continue
  fi
  failed=$((failed + 1))
  echo "== seed $seed: exit $rc"
  cat "$out/$seed.log"
  [ -f "$out/seed-$seed.scenario" ] && cat "$out/seed-$seed.scenario"
done
echo "$count seeds of $steps actions from $first: $failed failed, in $(($(date +%s) - started)) s"
[ "$failed" = 0 ]
