#!/usr/bin/env bash
# ./scripts/run after ./scripts/test must not rebuild the tree: every cache option the program's build sets
# on the shared folder is one the tests set the same way (a -DKALVO_WERROR=OFF there once rebuilt it all).
set -euo pipefail
root=$1
run_options=$(grep -E '^build build ' "$root/scripts/run" | sed -E 's/^build build (.*)-- .*/\1/')
test_options=$(grep -E '^options=\(' "$root/scripts/test" | head -n 1)
for option in $run_options; do
    if ! grep -qF -- "$option" <<<"$test_options"; then
        echo "FAIL: scripts/run configures $option, which scripts/test does not: the shared build is redone"
        exit 1
    fi
done
grep -qE '^build build ' "$root/scripts/run" || { echo "FAIL: scripts/run no longer builds in build/"; exit 1; }
grep -qE '^dir=build$' "$root/scripts/test" || { echo "FAIL: scripts/test no longer builds in build/"; exit 1; }
echo "one build"
