#!/bin/sh
# The Debian package that cpack made: its files, its version (the one the
# program prints) and the ncurses run-time dependency found by shlibdeps.
set -eu
deb=$1
binary=$2
fail() {
  echo "package: $*" >&2
  exit 1
}

list=$(dpkg-deb -c "$deb") || fail "dpkg-deb cannot read $deb"
for f in ./usr/bin/talvtool ./usr/share/man/man1/talvtool.1 \
  ./usr/share/doc/talvtool/talvorn-driver.state; do
  echo "$list" | grep -q " $f\$" || fail "$f is not in the package"
done
[ "$(dpkg-deb -f "$deb" Package)" = talvtool ] || fail "package name"
[ "talvtool $(dpkg-deb -f "$deb" Version)" = "$("$binary" --version)" ] ||
  fail "version $(dpkg-deb -f "$deb" Version)"
dpkg-deb -f "$deb" Depends | grep -q libncursesw || fail "no ncurses dependency"
dpkg-deb -f "$deb" Description | grep -q TALVORN || fail "no description"
echo "package: 1 passed, 0 failed"
