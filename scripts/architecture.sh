#!/usr/bin/env bash
# The folder diagram of docs/architecture.md, drawn from the build's own
# link lines so that it cannot drift from the tree: each folder's libraries
# and programs, an arrow for each folder whose library they link.
#   scripts/architecture.sh          writes docs/architecture.dot and .svg
#   scripts/architecture.sh --check  fails when either is not what the tree gives
set -euo pipefail
cd "$(dirname "$0")/.."

# "folder<TAB>target" for every library and program, and "target<TAB>dep"
# for every link line; comments dropped, lines joined.
declare -A folderOf
edges=()
while IFS= read -r file; do
  folder=$(dirname "$file")
  text=$(sed 's/#.*//' "$file" | tr '\n' ' ')
  for t in $(grep -oE '(add_library|add_executable)\( *[A-Za-z0-9_-]+' <<<"$text" | sed -E 's/.*\( *//'); do
    folderOf[$t]=$folder
  done
  while IFS= read -r line; do
    read -r -a words <<<"$(sed -E 's/target_link_libraries\( *//; s/\)//; s/\b(PUBLIC|PRIVATE|INTERFACE)\b//g' <<<"$line")"
    for dep in "${words[@]:1}"; do
      [[ $dep == velt_* ]] && edges+=("${words[0]} $dep")
    done
  done < <(grep -oE 'target_link_libraries\([^)]*\)' <<<"$text")
done < <(git ls-files '*CMakeLists.txt' | grep -vE '^(tests|bench|fuzz|packaging)/|^CMakeLists.txt$')

arrows=$(for e in "${edges[@]}"; do
  set -- $e
  from=${folderOf[$1]:-}
  to=${folderOf[$2]:-}
  [ -n "$from" ] && [ -n "$to" ] && [ "$from" != "$to" ] && echo "  \"$from\" -> \"$to\";"
done | sort -u)

programs='"app" "cli" "sim"'
dot_text=$(cat <<DOT
// Made by scripts/architecture.sh from the CMake link lines; do not edit.
digraph folders {
  rankdir=TB;
  node [shape=box, style="rounded,filled", fillcolor="#eef3fb", fontname="Noto Sans"];
  edge [color="#555555"];
$(for p in $programs; do echo "  $p [fillcolor=\"#fbeede\"];"; done)
$arrows
}
DOT
)

if [ "${1:-}" = "--check" ]; then
  diff -u docs/architecture.dot <(echo "$dot_text") \
    || { echo "docs/architecture.dot is out of date: run scripts/architecture.sh" >&2; exit 1; }
  diff -q docs/architecture.svg <(tred docs/architecture.dot | dot -Tsvg) >/dev/null \
    || { echo "docs/architecture.svg is out of date: run scripts/architecture.sh" >&2; exit 1; }
  echo "docs/architecture.dot and .svg match the tree"
  exit 0
fi
echo "$dot_text" > docs/architecture.dot
# Arrows that others imply are left out of the picture (tred), not the source.
tred docs/architecture.dot | dot -Tsvg > docs/architecture.svg
echo "wrote docs/architecture.dot and docs/architecture.svg"
