#!/bin/sh
# Formats every C++ file of the tree with clang-format-14 and the repository's .clang-format.
# With --check it changes nothing and fails, naming the places, when any file would change.
set -eu
cd "$(dirname "$0")/.."

files=$(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  # shellcheck disable=SC2086 # one word per file name; the tree has no blanks in them
  clang-format-14 --dry-run --Werror $files
else
  # shellcheck disable=SC2086
  clang-format-14 -i $files
fi
