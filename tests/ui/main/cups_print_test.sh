#!/usr/bin/env bash
# Real printing against a private print server: our own cupsd with its own configuration folder and
# socket, a queue that keeps each job's document in its spool, and the program under test pointed at it
# through CUPS_SERVER. The host's print server, queues and default printer are never touched.
# Skips (77) where cupsd is not installed or cannot run here.
set -euo pipefail
binary=$1
if [ ! -x /usr/sbin/cupsd ] || ! command -v lpadmin >/dev/null; then
    echo "SKIP: needs cupsd and the CUPS client programs (package cups)"
    exit 77
fi

dir=$(mktemp -d)
chmod 755 "$dir"
pid=""
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT

mkdir -p "$dir"/{spool,tmp,cache,state,log,ppd}
chmod 1777 "$dir/tmp"
socket=$dir/cups.sock
user=$(id -un)
group=$(id -gn)
[ "$(id -u)" -eq 0 ] && { user=lp; group=lp; chown lp:lp "$dir/spool" "$dir/cache" "$dir/state" "$dir/log"; }
cat > "$dir/cupsd.conf" <<CONF
Listen $socket
Browsing No
WebInterface No
DefaultAuthType None
LogLevel warn
PreserveJobFiles Yes
DirtyCleanInterval 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
TempDir $dir/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
FileDevice Yes
Printcap $dir/printcap
User $user
Group $group
SystemGroup root
Sandboxing Relaxed
CONF

/usr/sbin/cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" &
pid=$!
export CUPS_SERVER=$socket
# The client reads its default printer from these places too: keep the host's out of it.
export CUPS_SERVERROOT=$dir HOME=$dir
unset LPDEST PRINTER
for _ in $(seq 100); do
    lpstat -h "$socket" -r 2>/dev/null | grep -q 'is running' && break
    sleep 0.1
done
if ! lpstat -h "$socket" -r 2>/dev/null | grep -q 'is running'; then
    echo "SKIP: the private cupsd did not start here"
    cat "$dir/log/error_log" 2>/dev/null || true
    exit 77
fi

queue=KalvoTestQueue
lpadmin -h "$socket" -p "$queue" -E -v file:///dev/null 2>/dev/null
lpadmin -h "$socket" -d "$queue"  # the private server's default only

# Accepted: one portrait page with the picture on it, under the job's title.
"$binary" printsOnePageOnTheDefaultPrinter
# The document the job carried, as the print system received it.
out=$dir/spool/d00001-001
for _ in $(seq 300); do
    [ -s "$out" ] && break
    sleep 0.1
done
[ -s "$out" ] || { echo "FAIL: nothing was printed"; cat "$dir/log/error_log"; exit 1; }
pages=$(grep -a -E -c '/Type */Page([^s]|$)' "$out" || true)
[ "$pages" -eq 1 ] || { echo "FAIL: $pages pages"; exit 1; }
grep -a -q '/Subtype */Image' "$out" || { echo "FAIL: no picture on the page"; exit 1; }
read -r w h < <(grep -a -o '/MediaBox *\[[^]]*\]' "$out" | head -n 1 | tr -d '[]/MediaBox' | awk '{print $3 - $1, $4 - $2}')
[ "${w%.*}" -lt "${h%.*}" ] || { echo "FAIL: page is not portrait ($w x $h)"; exit 1; }
for _ in $(seq 100); do
    [ -s "$dir/spool/c00001" ] && break
    sleep 0.1
done
grep -a -q 'Kalvo spur chart' "$dir/spool/c00001" || { echo "FAIL: the job has no title"; exit 1; }
echo "one portrait page ($w x $h) with the picture, titled"

# Refused: the queue rejects jobs, and the user is told which printer and why.
cupsreject -h "$socket" "$queue"
KALVO_EXPECTED_PRINTER=$queue "$binary" aRefusedJobIsReported
echo "refusal reported"
