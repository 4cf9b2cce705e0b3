#!/usr/bin/env bash
# Peak memory of the program playing a scenario with N windows of 20 applications on one desktop of
# a 2560 x 1440 display: the pointer rests on chip after chip along the bar, so their pop-ups show
# and their pictures are taken, then the window switcher opens and moves down through its rows.
# Three such rounds, 31 s apart, so that every picture is taken again. Prints, for each N, the
# "Maximum resident set size" that /usr/bin/time -v reports, in MiB.
#   bash bench/peak-memory.sh [PROGRAM [N...]]   (build/release/src/quillvorn, 200 1000 3000)
set -euo pipefail
cd "$(dirname "$0")/.."

program="${1:-build/release/src/quillvorn}"
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(200 1000 3000)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

scenario() {
    local n=$1 w a x round k
    echo 'add-display "Main" 0 0 2560 1440'
    echo 'add-desktop "Main"'
    for ((a = 0; a < 20; a++)); do echo "launch \"App $a\" com.example.app$a"; done
    for ((w = 0; w < n; w++)); do
        echo "open-window \"App $((w % 20))\" \"W$w\" $((40 + w * 7 % 1200)) $((60 + w * 5 % 600))" \
             "$((400 + w * 37 % 900)) $((300 + w * 53 % 500)) 1"
    done
    printf '%s\n' 'activate "App 0"' 'set windowSwitcherEnabled true' 'start' 'advance 2'
    for ((round = 0; round < 3; round++)); do
        for ((x = 60; x < 2560; x += 110)); do printf '%s\n' "move $x 1422" 'advance 0.6'; done
        printf '%s\n' 'move 1280 700' 'advance 1' 'key-down opt' 'key-down opt+tab' 'advance 0.5'
        for ((k = 0; k < 12; k++)); do
            if ((k % 3 == 0)); then echo 'key-down opt+down'; else echo 'key-down opt+tab'; fi
            echo 'advance 0.2'
        done
        printf '%s\n' 'key-down opt+escape' 'key-up opt' 'advance 31'
    done
}

for n in "${counts[@]}"; do
    scenario "$n" > "$work/windows-$n.scenario"
    kib=$(/usr/bin/time -v "$program" --scenario "$work/windows-$n.scenario" --out "$work/out" 2>&1 >/dev/null |
          awk -F': ' '/Maximum resident set size/ {print $2}')
    echo "$n windows: $((kib / 1024)) MiB"
done
