#!/bin/sh
# The Debian package that cpack made: its files, its version (the one the
# program prints, and the one of the changelog's latest entry), the licence
# it carries, and the ncurses run-time dependency found by shlibdeps.
# scripts/test then holds it to lintian.
set -eu
deb=$1
binary=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "package: $*" >&2
  exit 1
}

list=$(dpkg-deb -c "$deb") || fail "dpkg-deb cannot read $deb"
doc=./usr/share/doc/talvtool
for f in ./usr/bin/talvtool ./usr/share/man/man1/talvtool.1.gz $doc/copyright $doc/changelog.gz \
  $doc/talvorn-driver.state; do
  echo "$list" | grep -q " $f\$" || fail "$f is not in the package"
done
[ "$(dpkg-deb -f "$deb" Package)" = talvtool ] || fail "package name"
version=$(dpkg-deb -f "$deb" Version)
[ "talvtool $version" = "$("$binary" --version)" ] || fail "version $version"
dpkg-deb -f "$deb" Depends | grep -q libncursesw || fail "no ncurses dependency"
dpkg-deb -f "$deb" Description | grep -q TALVORN || fail "no description"

dpkg-deb -x "$deb" "$tmp/root"
# A new version needs its own changelog entry.
gzip -dc "$tmp/root/$doc/changelog.gz" >"$tmp/changelog"
top=$(dpkg-parsechangelog -l "$tmp/changelog" -S Version) || fail "the changelog cannot be parsed"
[ "$top" = "$version" ] ||
  fail "the changelog's latest entry is $top, the package $version: add an entry to packaging/changelog"
cmp -s "$tmp/changelog" "$root/packaging/changelog" || fail "changelog.gz is not packaging/changelog"
# The copyright file's last paragraph, the licence, carries the permission
# text of LICENSE word for word.
awk '/^License: Expat$/ { n = 0; next } { line[++n] = $0 } END { for (i = 1; i <= n; i++) print line[i] }' \
  "$tmp/root/$doc/copyright" | sed 's/^ //; s/^\.$//' >"$tmp/licence"
sed -n '/^Permission/,$p' "$root/LICENSE" | cmp -s - "$tmp/licence" ||
  fail "the copyright file's licence text differs from LICENSE"
echo "package: 1 passed, 0 failed"
