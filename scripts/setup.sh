#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
# rsync and btrfs-progs: the peers and the cloning file system of bench/mirror_bench.sh;
# dosfstools and mtools: the independent checkers of FAT images;
# libasound2: loaded at run time by --sound tone (never linked), which its tests play through
packages=(cmake ninja-build g++ pkg-config libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev tmux clang libclang-rt-14-dev
  rsync btrfs-progs libasound2 dosfstools mtools)
# groff-base and man-db: the manual page check; dpkg-dev: the package's dependencies
# (dpkg-shlibdeps); sshfs, socat and the SFTP server: the remote drive test
packages+=(groff-base man-db dpkg-dev sshfs socat openssh-sftp-server)
# clang-format: the formatting check of scripts/format.sh
packages+=(clang-format)
# zlib1g-dev and console-setup-linux: the PNG writer and the VGA fonts of scripts/pictures.sh
packages+=(zlib1g-dev console-setup-linux)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
