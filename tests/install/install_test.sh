#!/bin/sh
# cmake --install into a temporary prefix: the program, its manual page
# (compressed), the licence, the changelog and the example state file land
# where they belong, the installed program runs, and man shows the
# installed page.
set -eu
cmake=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "install: $*" >&2
  exit 1
}

"$cmake" --install "$build" --prefix "$tmp/usr" >/dev/null
for f in bin/talvtool share/man/man1/talvtool.1.gz share/doc/talvtool/copyright \
  share/doc/talvtool/changelog.gz share/doc/talvtool/talvorn-driver.state; do
  [ -f "$tmp/usr/$f" ] || fail "$f is not installed"
done
[ -x "$tmp/usr/bin/talvtool" ] || fail "bin/talvtool cannot be run"

version=$("$tmp/usr/bin/talvtool" --version) || fail "the installed talvtool --version failed"
[ "$version" = "$("$build/talvtool" --version)" ] || fail "installed version '$version'"

LANG=C LC_ALL=C MANWIDTH=80 man -l "$tmp/usr/share/man/man1/talvtool.1.gz" >"$tmp/page" 2>&1 ||
  fail "man cannot show the installed page"
grep -q "talvtool - edit and inspect the TALVORN serial-port driver" "$tmp/page" ||
  fail "the installed page lacks its name line"
echo "install: 1 passed, 0 failed"
