#!/usr/bin/env bash
# Checks the Debian package as a user and the archive would meet it: lintian, its file list, manual pages,
# desktop entry, metainfo, and one version everywhere; and the Python module's package where it is given.
# Usage: check_package.sh kalvo_X_ARCH.deb [python3-kalvo_X_ARCH.deb]
set -euo pipefail
deb=$1
python_deb=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' | tee "$work/lintian" || true
! grep -q '^E:' "$work/lintian" || fail "lintian reports errors"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$work/files"
for f in /usr/bin/kalvo /usr/bin/kalvo-spurs /usr/bin/kalvo-ifsearch /usr/bin/kalvo-plan \
         /usr/share/applications/kalvo.desktop /usr/share/metainfo/example.brelic.kalvo.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/kalvo.svg /usr/share/icons/hicolor/48x48/apps/kalvo.png \
         /usr/share/icons/hicolor/256x256/apps/kalvo.png \
         /usr/share/man/man1/kalvo.1.gz /usr/share/man/man1/kalvo-spurs.1.gz /usr/share/man/man1/kalvo-ifsearch.1.gz \
         /usr/share/man/man1/kalvo-plan.1.gz /usr/share/bash-completion/completions/kalvo-plan \
         /usr/share/bash-completion/completions/kalvo-spurs /usr/share/bash-completion/completions/kalvo-ifsearch \
         /usr/share/doc/kalvo/copyright /usr/share/doc/kalvo/changelog.gz; do
    grep -qx "$f" "$work/files" || fail "the package lacks $f"
done
! grep -E '^/usr/(lib|include)/.*\.(a|h)$' "$work/files" || fail "the package carries build files"

dpkg-deb -x "$deb" "$work/root"
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings: $warnings"
    # \(mu takes exactly two letters, so "\(mulFin" printed "×lFin": the bracketed form ends where it says.
    ! zgrep -q '\\(mu' "$page" || fail "$(basename "$page") writes \\(mu; write \\[mu]"
done
desktop-file-validate "$work/root/usr/share/applications/kalvo.desktop"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/example.brelic.kalvo.metainfo.xml"
for completion in "$work"/root/usr/share/bash-completion/completions/*; do
    bash -n "$completion"
done

version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "kalvo_${version}_$(dpkg-deb -f "$deb" Architecture).deb" ] || fail "file name $(basename "$deb")"
for tool in kalvo kalvo-spurs kalvo-ifsearch kalvo-plan; do
    [ "$("$work/root/usr/bin/$tool" --version)" = "$tool $version" ] || fail "$tool --version is not $version"
done
grep -q "<release version=\"$version\"" "$work/root/usr/share/metainfo/example.brelic.kalvo.metainfo.xml" ||
    fail "the metainfo does not name release $version"
echo "check_package: $(basename "$deb") is sound"

if [ -n "$python_deb" ]; then
    lintian --tag-display-limit 0 "$python_deb" 2>&1 | grep -v 'running with root privileges' | tee "$work/lintian-python" || true
    ! grep -q '^E:' "$work/lintian-python" || fail "lintian reports errors in $(basename "$python_deb")"
    [ "$(dpkg-deb -f "$python_deb" Version)" = "$version" ] || fail "$(basename "$python_deb") is not version $version"
    [ "$(dpkg-deb -f "$python_deb" Suggests)" = "python3-pandas, python3-matplotlib" ] ||
        fail "$(basename "$python_deb") does not suggest pandas and matplotlib"
    dpkg-deb -c "$python_deb" | awk '{print $6}' | sed 's|^\./|/|' > "$work/python-files"
    for f in /usr/lib/python3/dist-packages/kalvo/__init__.py /usr/lib/python3/dist-packages/kalvo/__init__.pyi \
             /usr/lib/python3/dist-packages/kalvo/py.typed /usr/share/doc/python3-kalvo/copyright \
             /usr/share/doc/python3-kalvo/changelog.gz; do
        grep -qx "$f" "$work/python-files" || fail "the Python package lacks $f"
    done
    grep -qE '^/usr/lib/python3/dist-packages/kalvo/_kalvo\.cpython-[0-9]+-.*\.so$' "$work/python-files" ||
        fail "the Python package lacks the module"
    # Debian's own Python finds the module where the package puts it.
    dpkg-deb -x "$python_deb" "$work/python"
    found=$(PYTHONPATH="$work/python/usr/lib/python3/dist-packages" /usr/bin/python3 -c \
        'import kalvo; print(kalvo.__version__, len(kalvo.segments(44, 26, 40, 3, 3)) > 0)')
    [ "$found" = "$version True" ] || fail "the packaged module gives '$found'"
    # Type checkers find the stub where the package puts it; it is clean under --strict and agrees with
    # the module (stubtest).
    here=$(cd "$(dirname "$0")/../.." && pwd)
    site="$work/python/usr/lib/python3/dist-packages"
    (cd "$work" && PYTHONPATH="$site" /usr/bin/python3 -m mypy --strict --cache-dir "$work/mypy-cache" \
        "$here/tests/python/typed_use.py") || fail "mypy --strict finds faults in a typed use of the module"
    (cd "$work" && PYTHONPATH="$site" /usr/bin/python3 -m mypy.stubtest kalvo \
        --allowlist "$here/python/stubtest-allowlist.txt") || fail "stubtest finds the stub and module apart"
    echo "check_package: $(basename "$python_deb") is sound"
fi
