#!/usr/bin/env bash
# Builds the Debian package from build/, installs it with apt as a user
# would, checks that the installed program is the one just built and runs a
# whole mirror in tmux against it; the package is purged again however the
# check ends.
set -euo pipefail
cd "$(dirname "$0")/.."
# The package is made from the plain build in build/.
QUORVANE_SANITIZE=0 QUORVANE_COMPILER=gcc scripts/build.sh --tests >/dev/null
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

fail() {
  echo "package check: $*" >&2
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
[ -n "$version" ] || fail "no project version in build/CMakeCache.txt"
out=build/package
rm -rf "$out"
cpack --config build/CPackConfig.cmake -B "$out" >"$out.log" 2>&1 || { cat "$out.log"; fail "cpack failed"; }
deb="$out/quorvane_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb (Debian's own file name); made: $(ls "$out")"

# What the package says of itself and what it holds.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Section)" = utils ] || fail "section '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no contact"
[[ "$(field Depends)" == *libncursesw6* ]] || fail "Depends from the linked libraries: '$(field Depends)'"
[[ "$(field Recommends)" == *libasound2* ]] || fail "Recommends: '$(field Recommends)'"
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/quorvane ./usr/share/man/man1/quorvane.1.gz ./usr/share/doc/quorvane/README.md \
  ./usr/share/doc/quorvane/copyright ./usr/share/doc/quorvane/changelog.gz \
  ./usr/share/doc/quorvane/docs/screens/main_menu.png; do
  grep -q " $f\$" <<<"$contents" || fail "$f is not in the package"
done

if dpkg-query -W -f='${Status}' quorvane 2>/dev/null | grep -q "install ok installed"; then
  fail "quorvane is installed already; purge it first"
fi
trap '$SUDO apt-get purge -y -qq quorvane >/dev/null 2>&1 || echo "package check: the purge failed" >&2' EXIT
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq -o DPkg::Lock::Timeout=300 "./$deb" >"$out/install.log" 2>&1 ||
  { cat "$out/install.log"; fail "apt-get install failed"; }

installed=$(/usr/bin/quorvane --version)
built=$(build/quorvane --version)
[ "$installed" = "quorvane $version" ] && [ "$installed" = "$built" ] ||
  fail "installed '$installed', built '$built', project $version"
[ "$(man -w quorvane)" = /usr/share/man/man1/quorvane.1.gz ] || fail "man finds '$(man -w quorvane 2>&1)'"
zcat /usr/share/man/man1/quorvane.1.gz | cmp -s - man/quorvane.1 || fail "the installed manual page is not man/quorvane.1"
# gzip -n: no file name (flag 08h) and no time stamp in the header, so the
# same page gives the same bytes.
header=$(od -An -tx1 -N8 /usr/share/man/man1/quorvane.1.gz | tr -d ' \n')
[ "${header:6:2}" = 00 ] && [ "${header:8:8}" = 00000000 ] || fail "the manual page's gzip header is $header"

log="$out/e2e.log"
QUORVANE_E2E_BINARY=/usr/bin/quorvane build/quorvane_tests \
  --gtest_filter='MirrorE2E.TaggedDirectoriesAreCopiedWithDatesTimesAndAttributes' >"$log" 2>&1 ||
  { cat "$log"; fail "the mirror against the installed program failed"; }
grep -q '^\[  PASSED  \] 1 test' "$log" && ! grep -q '^\[  SKIPPED \]' "$log" || { cat "$log"; fail "the mirror did not run"; }
echo "package check: $(basename "$deb") installed, $installed, a mirror through /usr/bin/quorvane passed"
