#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it into a throw-away root and runs the
# installed programs from there; validates the desktop entry and the metainfo it installs, and
# passes Debian's own package checks (lintian) without an error or a warning.
#   test-debian-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null) ||
    fail "cpack could not build the package"
version=$(awk -F'"' '/^set\(CPACK_PACKAGE_VERSION /{print $2}' "$build/CPackConfig.cmake")
deb="$work/package/slabwright_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb"
dpkg-deb -f "$deb" Depends | grep -q 'libreoffice-calc' || fail "the package does not depend on libreoffice-calc"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "the package does not depend on the Qt libraries"

root="$work/root"
dpkg -x "$deb" "$root"
for file in usr/bin/slabwright usr/bin/slabwright-split usr/share/applications/slabwright.desktop \
    usr/share/icons/hicolor/scalable/apps/slabwright.svg usr/share/metainfo/org.slabwright.slabwright.metainfo.xml \
    usr/share/man/man1/slabwright-split.1.gz usr/share/man/man1/slabwright.1.gz \
    usr/share/bash-completion/completions/slabwright-split usr/share/slabwright/Samples/sales.ods \
    usr/share/doc/slabwright/copyright usr/share/doc/slabwright/changelog.gz; do
    [ -e "$root/$file" ] || fail "the package lacks $file"
done
desktop-file-validate "$root/usr/share/applications/slabwright.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.slabwright.slabwright.metainfo.xml" >/dev/null ||
    fail "metainfo"

# Errors and warnings fail; so does a program built without Debian's hardening flags (lintian
# tells those at its "information" level). Its overrides say why a tag is right for this package.
command -v lintian >/dev/null || fail "lintian is not installed"
lintian --display-info "$deb" >"$work/lintian" 2>&1 || true
if grep -E '^(E|W): |hardening-no-' "$work/lintian" >&2; then
    fail "lintian finds fault with the package"
fi

[ "$("$root/usr/bin/slabwright-split" --version)" = "slabwright-split $version" ] || fail "--version"

# One small split with the installed program, in a home of its own.
mkdir -p "$work/home" "$work/out"
status=0
HOME="$work/home" "$root/usr/bin/slabwright-split" --mode rows-x -x 4 --jobs 1 -o "$work/out" \
    "$root/usr/share/slabwright/Samples/sales.ods" >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" -eq 0 ] || { cat "$work/stderr" >&2; fail "the installed slabwright-split ended with $status"; }
pieces=$(ls "$work/out" | wc -l)
[ "$pieces" -eq 6 ] || fail "expected 6 pieces of the sales sample, found $pieces"
[ -s "$work/out/sales-0001.ods" ] || fail "no sales-0001.ods"
# The program ended the offices it started (found by the private home they run under).
for cmdline in /proc/[0-9]*/cmdline; do
    if tr '\0' ' ' <"$cmdline" 2>/dev/null | grep -qF "$work/home"; then
        fail "an office of the installed program is still running: ${cmdline%/cmdline}"
    fi
done
echo "package $deb: installed and split $pieces pieces"
