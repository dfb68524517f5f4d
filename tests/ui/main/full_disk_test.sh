#!/usr/bin/env bash
# A save onto a full disk: a 16 KiB file system of our own, mounted in a private mount namespace, so the
# host sees nothing of it. Skips (77) where namespaces or tmpfs mounts are not allowed.
set -euo pipefail
binary=$1
if ! command -v unshare >/dev/null || ! unshare -m --propagation private true 2>/dev/null; then
    echo "SKIP: cannot make a private mount namespace here"
    exit 77
fi
dir=$(mktemp -d)
trap 'rmdir "$dir" 2>/dev/null || true' EXIT
exec unshare -m --propagation private bash -c '
    mount -t tmpfs -o size=16k tmpfs "$1" || { echo "SKIP: cannot mount a tmpfs"; exit 77; }
    KALVO_FULL_DISK="$1" "$2" aFullDiskIsNamed' _ "$dir" "$binary"
