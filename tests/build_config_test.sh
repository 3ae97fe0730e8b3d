#!/usr/bin/env bash
# The build's own promises: configuring without GoogleTest builds no tests (AUTO) or stops
# naming the package (ON); the module's install folder is chosen when installing and never
# outlives that install. Usage: build_config_test.sh SOURCE-DIR BUILD-DIR GENERATOR MODULE-FILE-NAME
set -uo pipefail
source_dir=$1 build_dir=$2 generator=$3 module=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
pass() { echo "ok: $1"; }
failed() { echo "FAIL: $1"; fail=1; }

# configure NAME ARGS...: a fresh configure of the tree without GoogleTest; output in $work/NAME.log
configure() {
    local name=$1
    shift
    cmake -S "$source_dir" -B "$work/$name" -G "$generator" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
          -DMORVEX_TOOLS=OFF -DMORVEX_BENCH=OFF "$@" >"$work/$name.log" 2>&1
}

if configure auto && grep -q "GoogleTest not found: the tests are not built" "$work/auto.log"; then
    pass "without GoogleTest the default configure succeeds and says the tests are not built"
else
    failed "without GoogleTest the default configure: $(tail -5 "$work/auto.log")"
fi
if ! configure on -DMORVEX_TESTS=ON && grep -q "apt-get install libgtest-dev" "$work/on.log"; then
    pass "without GoogleTest, MORVEX_TESTS=ON stops at configure naming libgtest-dev"
else
    failed "without GoogleTest, MORVEX_TESTS=ON: $(tail -5 "$work/on.log")"
fi
if ! configure cached -DMORVEX_VST_DIR="$work/cached" && grep -q "read when installing" "$work/cached.log"; then
    pass "MORVEX_VST_DIR at configure time is refused with the way to give it"
else
    failed "MORVEX_VST_DIR at configure time: $(tail -5 "$work/cached.log")"
fi

# install NAME [VAR=VALUE...] -- ARGS...: cmake --install of the real build folder
install_as() {
    local name=$1
    shift
    local env=()
    while [ "$1" != -- ]; do env+=("$1"); shift; done
    shift
    env "${env[@]}" cmake --install "$build_dir" "$@" >"$work/$name.log" 2>&1
}
expect_file() {  # WHAT PATH
    if [ -f "$2" ]; then pass "$1"; else failed "$1: no $2 ($(tail -3 "$work/last.log" 2>/dev/null))"; fi
}
install_as user MORVEX_VST_DIR="$work/user" MORVEX_LV2_DIR="$work/user-lv2" -- --prefix "$work/a"
cp "$work/user.log" "$work/last.log"
expect_file "MORVEX_VST_DIR when installing: the module goes there" "$work/user/$module"
expect_file "MORVEX_LV2_DIR when installing: the bundle goes there" "$work/user-lv2/morvex.lv2/manifest.ttl"
[ -e "$work/a/lib/vst/$module" ] && failed "MORVEX_VST_DIR when installing: a copy went under the prefix too"
rm -rf "$work/user" "$work/user-lv2"
install_as prefix -- --prefix "$work/b"
cp "$work/prefix.log" "$work/last.log"
expect_file "the next install with --prefix goes under that prefix" "$work/b/lib/vst/$module"
expect_file "the LV2 bundle too" "$work/b/lib/lv2/morvex.lv2/manifest.ttl"
[ -e "$work/user" ] || [ -e "$work/user-lv2" ] && failed "the install with --prefix wrote into a per-user folder again"
install_as relative MORVEX_VST_DIR=. -- --prefix "$work/c" --strip
cp "$work/relative.log" "$work/last.log"
expect_file "a relative MORVEX_VST_DIR is under the prefix" "$work/c/$module"
if readelf -S "$work/b/lib/vst/$module" | grep -q '\.symtab' && ! readelf -S "$work/c/$module" | grep -q '\.symtab'; then
    pass "--strip strips the module"
else
    failed "--strip: the installed module still has its symbol table (or the unstripped one had none)"
fi
install_as destdir DESTDIR="$work/d" -- --prefix /opt/morvex
cp "$work/destdir.log" "$work/last.log"
expect_file "DESTDIR comes before the prefix" "$work/d/opt/morvex/lib/vst/$module"
exit $fail
