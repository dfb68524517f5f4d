#!/usr/bin/env bash
# Without root and without sudo, the scripts say which packages are missing and what to do, instead of
# dying on "sudo: command not found". Skips (77) where that situation cannot be made here.
set -euo pipefail
root=$1
if command -v sudo >/dev/null || ! command -v setpriv >/dev/null || [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root with setpriv to act as a user without sudo, on a machine without sudo"
    exit 77
fi
# A copy the other user can read, wherever the checkout lives.
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
mkdir "$copy/scripts"
cp "$root/scripts/common.sh" "$copy/scripts/"
chmod -R a+rX "$copy"
set +e
out=$(cd / && setpriv --reuid=65534 --regid=65534 --clear-groups bash -c \
    'root=$1; source "$root/scripts/common.sh"; install_missing kalvo-no-such-package' _ "$copy" 2>&1)
code=$?
set -e
echo "$out"
[ "$code" -ne 0 ] || { echo "FAIL: reported success"; exit 1; }
grep -q 'missing: .*kalvo-no-such-package' <<<"$out" || { echo "FAIL: does not name the package"; exit 1; }
grep -q 'as root' <<<"$out" || { echo "FAIL: does not say what to do"; exit 1; }
if grep -q 'command not found' <<<"$out"; then echo "FAIL: $out"; exit 1; fi
echo "explained"
