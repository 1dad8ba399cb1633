#!/usr/bin/env bash
# Builds the Debian package and checks it as a user's machine would meet it: the file name, the
# dependencies, what Debian's checker says of it, the layout, the desktop entry and the AppStream
# metainfo; then starts the program
# the way the desktop entry does, offscreen, from the unpacked and read-only tree with an empty
# home directory. It must write its files into the user's data directory and nothing into the
# tree, and end cleanly on SIGTERM.
# usage: package_test.sh BUILD_DIR VERSION APP_ID SOURCE_DIR
set -euo pipefail
build_dir=$1
version=$2
app_id=$3
source_dir=$4

work=$(mktemp -d)
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
  chmod -R u+w "$work"
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$work/package/lijin-claimer_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$work/package")"

# Linked libraries found by dpkg-shlibdeps, and what the program loads at run time.
depends=$(dpkg-deb --field "$deb" Depends)
for package in libqt6webenginewidgets6 libqt6multimedia6 libcurl4 libpcre2-16-0 \
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good fonts-noto-cjk qt6-translations-l10n; do
  grep -Eq "(^|[ ,|])$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

# Debian's checker finds no error and no warning.
report=$(lintian --allow-root "$deb" 2>&1) || fail "lintian failed: $report"
[ -z "$report" ] || fail "lintian reports:
$report"

root="$work/root"
dpkg-deb --extract "$deb" "$root"
expected="./usr/bin/lijin-claimer
./usr/share/applications/$app_id.desktop
./usr/share/doc/lijin-claimer/changelog.gz
./usr/share/doc/lijin-claimer/copyright
./usr/share/icons/hicolor/128x128/apps/lijin-claimer.png
./usr/share/icons/hicolor/16x16/apps/lijin-claimer.png
./usr/share/icons/hicolor/256x256/apps/lijin-claimer.png
./usr/share/icons/hicolor/32x32/apps/lijin-claimer.png
./usr/share/icons/hicolor/48x48/apps/lijin-claimer.png
./usr/share/icons/hicolor/64x64/apps/lijin-claimer.png
./usr/share/icons/hicolor/scalable/apps/lijin-claimer.svg
./usr/share/lijin-claimer/guide.html
./usr/share/man/man1/lijin-claimer.1.gz
./usr/share/metainfo/$app_id.metainfo.xml"
files=$(cd "$root" && find . ! -type d | LC_ALL=C sort)
[ "$files" = "$expected" ] || fail "layout differs:$(diff <(echo "$expected") <(echo "$files"))"
[ -x "$root/usr/bin/lijin-claimer" ] || fail "the program is not executable"
# Built hardened (lintian checks the position-independent code and the read-only relocations): its
# relocations bound at start-up, its stack protected.
dynamic=$(readelf -dW "$root/usr/bin/lijin-claimer")
grep -Eq 'FLAGS_1.* NOW' <<<"$dynamic" || fail "the program binds lazily"
symbols=$(readelf -W --dyn-syms "$root/usr/bin/lijin-claimer")
grep -q ' __stack_chk_fail@' <<<"$symbols" || fail "the program's stack is not protected"

entry="$root/usr/share/applications/$app_id.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
grep -qx 'Name\[zh_CN\]=速券通' "$entry" || fail "no Chinese name"
grep -qx 'Icon=lijin-claimer' "$entry" || fail "the icon is not the installed one"
command=$(sed -n 's/^Exec=//p' "$entry")
[ "$command" = lijin-claimer ] || fail "unexpected Exec: $command"

chmod -R a-w "$root"
listing() { (cd "$root" && find . -printf '%p %s %m %T@\n' | LC_ALL=C sort); }
before=$(listing)
home="$work/home"
mkdir "$home"
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
  HOME="$home" PATH="$root/usr/bin:$PATH" QT_QPA_PLATFORM=offscreen \
  "$command" >"$work/program.log" 2>&1 &
program_pid=$!

data="$home/.local/share/lijin-claimer"
for _ in $(seq 600); do
  [ -f "$data/bg.mp3" ] && break
  kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; fail "the program ended before writing"; }
  sleep 0.1
done
[ -f "$data/bg.mp3" ] || { cat "$work/program.log" >&2; fail "no alert sound in $data after 60 s"; }

kill -TERM "$program_pid"
for _ in $(seq 300); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end within 30 s of SIGTERM"
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || { cat "$work/program.log" >&2; fail "the program ended with status $status on SIGTERM"; }

cmp "$source_dir/assets/bg.mp3" "$data/bg.mp3" || fail "the alert sound differs from assets/bg.mp3"
[ "$(listing)" = "$before" ] || fail "the installed tree changed:$(diff <(echo "$before") <(listing))"
# The program's own files, and those its libraries keep per user (GStreamer's plugin registry,
# PulseAudio's client state, Chromium's certificate store).
outside=$(cd "$home" && find . ! -type d | grep -Ev '^\./(\.local/share/lijin-claimer|\.cache/lijin-claimer|\.cache/gstreamer-1\.0|\.config/pulse|\.pki)/' || true)
[ -z "$outside" ] || fail "files written elsewhere in the home directory: $outside"
