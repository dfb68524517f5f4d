#!/usr/bin/env bash
# Writes onto a full disk: a small file system of our own (16 KiB unless a size is given), mounted in a
# private mount namespace, so the host sees nothing of it. Skips (77) where namespaces or tmpfs mounts are
# not allowed. Usage: full_disk_test.sh BINARY TEST_FUNCTION [SIZE [BYTES_LEFT_FREE]]
set -euo pipefail
binary=$1
function=$2
size=${3:-16k}
free=${4:-0}
if ! command -v unshare >/dev/null || ! unshare -m --propagation private true 2>/dev/null; then
    echo "SKIP: cannot make a private mount namespace here"
    exit 77
fi
dir=$(mktemp -d)
trap 'rmdir "$dir" 2>/dev/null || true' EXIT
exec unshare -m --propagation private bash -c '
    mount -t tmpfs -o size="$4" tmpfs "$1" || { echo "SKIP: cannot mount a tmpfs"; exit 77; }
    KALVO_FULL_DISK="$1" KALVO_FULL_DISK_FREE="$5" "$2" "$3"' _ "$dir" "$binary" "$function" "$size" "$free"
