#!/usr/bin/env bash
# Formats the C++ sources by .clang-format, in place; --check changes
# nothing, lists the files that differ and fails when there are any.
# The formatter is the one Debian ships (clang-format 14); another version
# may format differently.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
command -v clang-format >/dev/null || scripts/setup.sh --tests
mapfile -t files < <(find platform testing screen lists select mirror remove app tests tools bench fuzz \
  -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
if [ "$check" = 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 16 -P "$(nproc)" clang-format -i --style=file
  exit 0
fi
differ=$(printf '%s\0' "${files[@]}" | xargs -0 -r -n 1 -P "$(nproc)" sh -c \
  'clang-format --style=file "$1" | cmp -s - "$1" || echo "$1"' sh | sort)
if [ -n "$differ" ]; then
  echo "format: these files differ from .clang-format (scripts/format.sh reformats them):"
  echo "$differ" | sed 's/^/  /'
  exit 1
fi
echo "format: ${#files[@]} files as .clang-format wants them"
