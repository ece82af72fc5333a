#!/bin/sh
# The manual page: groff finds nothing to warn about, man renders it
# without complaint, it has every section a reader looks for, and it names
# every switch and option that the usage text lists.
set -eu
page=$1
binary=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "man page: $*" >&2
  exit 1
}

groff -man -ww -z "$page" 2>"$tmp/groff"
[ ! -s "$tmp/groff" ] || fail "groff warns: $(cat "$tmp/groff")"

LANG=C LC_ALL=C MANWIDTH=80 man --warnings -l "$page" >"$tmp/page" 2>"$tmp/man"
[ ! -s "$tmp/man" ] || fail "man warns: $(cat "$tmp/man")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "SCRIPT MODE" KEYS FILES "EMULATED DRIVER" \
  "SERIAL DRIVER" ENVIRONMENT "EXIT STATUS" EXAMPLES; do
  grep -qx "$section" "$tmp/page" || fail "no section $section"
done

# Words as the page's source has them, with \- as a plain hyphen.
sed 's/\\-/-/g; s/\\f[BIRP]//g' "$page" >"$tmp/source"
"$binary" --help >"$tmp/usage"
for word in $(grep -o -- '--[a-z]*\|/[A-Z?]\b\|-h\b\|Alt+[0-9]\|F10\|ESCDELAY' "$tmp/usage" | sort -u); do
  grep -qF -- "$word" "$tmp/source" || fail "the usage text names $word, the page does not"
done
for word in TALVORN.INI TALVORN.BAK TALVORN.001 lines=0x answers "w0 w1" ttyS0 "DTR and RTS" \
  Ctrl+Z Ctrl+L 255 "128+" talvorn-driver.state; do
  grep -qF -- "$word" "$tmp/source" || fail "nothing about $word"
done
# The page's header names the version the program prints.
version=$("$binary" --version | head -n 1)
grep -q "^\.TH .*\"$version\"" "$page" || fail "its .TH line does not name \"$version\""
echo "man page: 1 passed, 0 failed"
