#!/usr/bin/env bash
# Configures a scratch build directory with hostile values of the built-in constants, compiles a
# small program against the generated header and checks that every value arrives byte for byte:
# a quote, a backslash or a line break neither breaks the build nor adds code to it.
# usage: constants_test.sh SOURCE_DIR CXX
set -euo pipefail
source_dir=$1
cxx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

declare -A values=(
  # Unescaped, this closes the literal and compiles a static initialiser that traps.
  [CLAIM_HOME_URL]='http://x/"; static const int injected = (__builtin_trap(), 0); static const char rest[] = "'
  [SOURCE_HOME_URL]='http://feed.example/\'
  [TUTORIAL_URL]=$'guide.html\n#error line break\t\x01\x7f'
  [LANDING_STEM]='https://uland${CMAKE_COMMAND};@LANDING_PREFIX@'
  [LANDING_PREFIX]='https://uland.example\\"\\\"?\?\x41\101'
  [NOTICE_BASE_URL]='http://通知.example/?q=淘礼金'
)

args=()
for name in "${!values[@]}"; do
  args+=("-D$name=${values[$name]}")
done
cmake -S "$source_dir" -B "$work/build" -G Ninja -Wno-dev "${args[@]}" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "configure refused the values"; }

"$cxx" -std=c++20 -I "$work/build/generated" "$source_dir/tests/install/constants_dump.cpp" -o "$work/dump" ||
  fail "the generated header does not compile"
mkdir "$work/out"
"$work/dump" "$work/out" || fail "the program built with the generated header failed (status $?)"

for name in "${!values[@]}"; do
  printf '%s' "${values[$name]}" >"$work/expected"
  cmp "$work/expected" "$work/out/$name" || fail "$name changed on its way: $(od -c "$work/out/$name" | head -5)"
done
echo "all six constants kept byte for byte"
