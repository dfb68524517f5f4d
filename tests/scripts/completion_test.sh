#!/usr/bin/env bash
# kalvo-plan's completion offers the folders plan files lie in and a filter description's words.
set -euo pipefail
source "$1/packaging/completions/kalvo-plan"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/plans" && touch "$work/plans/a.json" "$work/plans/b.txt"
cd "$work"
compopt() { :; } # only inside a real completion
complete_line() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _kalvo_plan
    echo "${COMPREPLY[*]}"
}
expect() {
    [ "$1" = "$2" ] || { echo "expected '$2', got '$1'" >&2; exit 1; }
}
expect "$(complete_line kalvo-plan run pl)" "plans"
expect "$(complete_line kalvo-plan run plans/)" "plans/a.json"
expect "$(complete_line kalvo-plan filter bandp)" "bandpass:"
expect "$(complete_line kalvo-plan filter bandpass:che)" "bandpass:chebyshev:"
expect "$(complete_line kalvo-plan responses --pre-filter lowpass:butterworth:or)" "lowpass:butterworth:order="
echo "completion: ok"
