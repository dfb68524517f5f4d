#!/usr/bin/env bash
# Real printing: a cups-pdf queue as the default printer, Print through the application's code path, and
# a check that one portrait page with the picture on it comes out. Skips (77) without root or cupsd.
set -euo pipefail
binary=$1
queue=KalvoTestPDF
if [ "$(id -u)" -ne 0 ] || [ ! -x /usr/sbin/cupsd ] || ! command -v lpadmin >/dev/null; then
    echo "SKIP: needs root, cupsd and cups-pdf"
    exit 77
fi

started=""
cleanup() {
    lpadmin -x "$queue" 2>/dev/null || true
    if [ -n "$started" ]; then
        kill "$started" 2>/dev/null || true
        wait "$started" 2>/dev/null || true
    fi
}
trap cleanup EXIT
if ! lpstat -r 2>/dev/null | grep -q 'is running'; then
    /usr/sbin/cupsd -f &
    started=$!
    for _ in $(seq 100); do
        lpstat -r 2>/dev/null | grep -q 'is running' && break
        sleep 0.1
    done
    lpstat -r 2>/dev/null | grep -q 'is running' || { echo "SKIP: cupsd did not start here"; exit 77; }
fi
model=$(lpinfo -m | awk '/CUPS-PDF/ {print $1; exit}')
[ -n "$model" ] || { echo "SKIP: no CUPS-PDF driver"; exit 77; }
lpadmin -p "$queue" -v cups-pdf:/ -m "$model" -E 2>/dev/null
lpadmin -d "$queue"

marker=$(mktemp)
sleep 1 # file times have a one-second grain
"$binary"

pdf=""
for _ in $(seq 600); do
    pdf=$(find "$HOME/PDF" /var/spool/cups-pdf -name '*.pdf' -newer "$marker" 2>/dev/null | head -n 1)
    [ -n "$pdf" ] && [ -z "$(lpstat -o "$queue" 2>/dev/null)" ] && break
    sleep 0.1
done
rm -f "$marker"
[ -n "$pdf" ] || { echo "FAIL: no PDF appeared"; exit 1; }
echo "PDF: $pdf"
pages=$(grep -a -c '/Type */Page[^s]' "$pdf" || true)
[ "$pages" -eq 1 ] || { echo "FAIL: $pages pages"; exit 1; }
grep -a -q '/Subtype */Image' "$pdf" || { echo "FAIL: no picture on the page"; exit 1; }
read -r w h < <(grep -a -o '/MediaBox *\[[^]]*\]' "$pdf" | head -n 1 | tr -d '[]/MediaBox' | awk '{print $3 - $1, $4 - $2}')
[ "${w%.*}" -lt "${h%.*}" ] || { echo "FAIL: page is not portrait ($w x $h)"; exit 1; }
echo "one portrait page ($w x $h) with the picture"
rm -f "$pdf"
