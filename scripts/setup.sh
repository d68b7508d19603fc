#!/usr/bin/env bash
# Installs the Debian packages that are missing: without an argument what
# building and running the program needs; with --tests also what the tests,
# benches, fuzzers, pictures and the formatting check need.
set -euo pipefail
tests=0
case "${1:-}" in
  --tests) tests=1 ;;
  "") ;;
  *) echo "usage: scripts/setup.sh [--tests]" >&2; exit 2 ;;
esac
packages=(cmake ninja-build g++ pkg-config libncurses-dev)
if [ "${QUORVANE_COMPILER:-gcc}" = clang ]; then
  packages+=(clang)
  [ "${QUORVANE_SANITIZE:-0}" = 1 ] && packages+=(libclang-rt-14-dev)
fi
if [ "$tests" = 1 ]; then
  # rsync and btrfs-progs: the peers and the cloning file system of bench/mirror_bench.sh;
  # dosfstools and mtools: the independent checkers of FAT images;
  # libasound2: loaded at run time by --sound tone (never linked), which its tests play through;
  # clang and its runtime: the sanitizer and fuzzer builds
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev tmux clang libclang-rt-14-dev
    rsync btrfs-progs libasound2 dosfstools mtools)
  # groff-base and man-db: the manual page check; dpkg-dev: the package's dependencies
  # (dpkg-shlibdeps); sshfs, socat and the SFTP server: the remote drive test
  packages+=(groff-base man-db dpkg-dev sshfs socat openssh-sftp-server)
  # clang-format: the formatting check of scripts/format.sh
  packages+=(clang-format)
  # zlib1g-dev and console-setup-linux: the PNG writer and the VGA fonts of scripts/pictures.sh
  packages+=(zlib1g-dev console-setup-linux)
fi
# One query for all of them, so that a machine with everything starts at once.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  sed -n 's/^\([^ ]*\) install ok installed$/\1/p' | sed 's/:.*//' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qxF "$p" <<<"$installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
