#!/bin/sh
# scripts/run in a small tree of its own, with a stand-in for cmake that
# notes each call and "builds" a talvtool that prints where it runs and
# with what: the first run configures and builds, a later run starts the
# program without the build tool unless a source under src/, a CMake file
# or a script changed (a file added or removed included), and a build that
# failed is tried again.
set -eu
run=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "scripts/run: $*" >&2
  exit 1
}

tree="$tmp/tree"
mkdir -p "$tree/scripts" "$tree/src/app" "$tree/tests" "$tree/cmake" "$tree/doc" "$tree/.git" \
  "$tree/build-test" "$tmp/bin" "$tmp/cwd"
cp "$run" "$tree/scripts/run"
for f in src/app/a.cpp CMakeLists.txt tests/CMakeLists.txt cmake/flags.cmake scripts/setup \
  README.md doc/talvtool.1 .git/index build-test/CMakeLists.txt; do
  echo "$f" >"$tree/$f"
done

cat >"$tmp/bin/cmake" <<'EOF'
#!/bin/sh
echo "$*" >>"$CALLS"
[ -e "$FAIL" ] && exit 2
case $1 in
-S) touch "$4/CMakeCache.txt" ;;
--build)
  printf '#!/bin/sh\necho "$(pwd) $*"\n' >"$2/talvtool"
  chmod +x "$2/talvtool"
  ;;
esac
EOF
chmod +x "$tmp/bin/cmake"
export CALLS="$tmp/calls" FAIL="$tmp/fail"
PATH="$tmp/bin:$PATH"

# Every file of the tree two hours old and the last build one hour old: a
# file touched now is newer than the build, the others are not, whatever
# the clock's grain.
settle() {
  find "$tree" -path "$tree/build" -prune -o -exec touch -d '2 hours ago' {} +
  [ ! -f "$tree/build/scripts-run.stamp" ] || touch -d '1 hour ago' "$tree/build/scripts-run.stamp"
}
# Runs scripts/run from another directory; says whether it called cmake.
start() {
  : >"$CALLS"
  out=$(cd "$tmp/cwd" && sh "$tree/scripts/run" --check 'two words' 2>"$tmp/err") || return 1
  [ "$out" = "$tmp/cwd --check two words" ] || fail "the program ran as '$out'"
  if [ -s "$CALLS" ]; then built=yes; else built=no; fi
}
expect() {
  what=$1
  want=$2
  settle
  shift 2
  "$@"
  start || fail "$what: it failed: $(cat "$tmp/err")"
  [ "$built" = "$want" ] || fail "$what: built=$built, expected $want ($(cat "$CALLS"))"
}

settle
start || fail "the first run failed: $(cat "$tmp/err")"
grep -q -- "-S $tree -B $tree/build" "$CALLS" || fail "the first run did not configure"
grep -q -- "--build $tree/build --target talvtool" "$CALLS" || fail "the first run did not build"

expect "nothing changed" no true
expect "a source changed" yes touch "$tree/src/app/a.cpp"
expect "a source added" yes sh -c "echo new >'$tree/src/app/b.cpp'"
expect "a source removed" yes rm "$tree/src/app/b.cpp"
expect "the top CMakeLists.txt" yes touch "$tree/CMakeLists.txt"
expect "another CMakeLists.txt" yes touch "$tree/tests/CMakeLists.txt"
expect "a .cmake file" yes touch "$tree/cmake/flags.cmake"
expect "a script" yes touch "$tree/scripts/setup"
expect "the README" no touch "$tree/README.md"
expect "the manual page" no touch "$tree/doc/talvtool.1"
expect "git's files" no touch "$tree/.git/index"
expect "another build directory" no touch "$tree/build-test/CMakeLists.txt"
expect "the binary removed" yes rm "$tree/build/talvtool"

# A build that fails leaves the change pending: the next run builds again.
settle
touch "$tree/src/app/a.cpp" "$FAIL"
if start; then fail "a failed build was not reported"; fi
grep -q "the build failed" "$tmp/err" || fail "no word of the failed build: $(cat "$tmp/err")"
rm "$FAIL"
start || fail "the run after a failed build failed: $(cat "$tmp/err")"
[ "$built" = yes ] || fail "the run after a failed build did not build"
echo "scripts/run: 1 passed, 0 failed"
