#!/usr/bin/env bash
# Checks that every folder of sources/ includes only its own headers and
# those of the folders below it. An upward include the design really makes
# is listed in scripts/layers-allow.txt with its reason; a line
# "sources/<folder>/* -> <header>" allows that header for every file of the
# folder (its subfolders too).
# Usage: bash scripts/check-layers.sh [project root]
set -u
shopt -s globstar nullglob

root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$root" || exit 2

# Bottom first, from layer 0: host holds only the header of the host calls
# the core stands on; driver/linux belongs to driver. Folders joined by "+"
# are one layer: each may include the other's headers.
layers="host core driver storage bitmap screen winbox script media math3d scene3d render level+actors bindings ide project baseeditor graph import3d tools"
allow=scripts/layers-allow.txt

headers=()
for h in sources/**/*.h sources/**/*.hpp; do headers+=("$h"); done
files=()
for f in sources/**/*.cpp sources/**/*.h sources/**/*.hpp; do files+=("$f"); done
[ ${#files[@]} -gt 0 ] || { echo "check-layers: no sources under $root" >&2; exit 2; }

{
  printf 'L %s\n' "$layers"
  [ -f "$allow" ] && sed -n 's/^/A /p' "$allow"
  printf 'H %s\n' "${headers[@]}"
  grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "${files[@]}" | sed 's/^/I /'
} | awk '
function folder(path,   p) { p = path; sub(/^sources\//, "", p); sub(/\/.*$/, "", p); return p }
function base(path,   p) { p = path; sub(/^.*\//, "", p); return p }
$1 == "L" {
  for (i = 2; i <= NF; i++) {
    n = split($i, member, "+")
    for (m = 1; m <= n; m++) { rank[member[m]] = i - 2; shown[member[m]] = $i }
  }
  next
}
$1 == "A" {
  line = substr($0, 3)
  if (line ~ /^[[:space:]]*(#|$)/) next
  # from-file -> header  # reason
  if (match(line, /^[[:space:]]*[^[:space:]]+[[:space:]]*->[[:space:]]*[^[:space:]#]+/) == 0) {
    printf "%s: unreadable line: %s\n", "'"$allow"'", line; bad++; next
  }
  entry = substr(line, 1, RLENGTH); reason = substr(line, RLENGTH + 1)
  gsub(/[[:space:]]/, "", entry)
  # A pattern entry sources/<folder>/* allows the header for every file of
  # that folder; no other wildcard is read.
  if (entry ~ /\*/ && entry !~ /^sources\/[^\/*]+\/\*->[^*]+$/) {
    printf "%s: unreadable line: %s\n", "'"$allow"'", line; bad++; next
  }
  if (reason !~ /#[[:space:]]*[^[:space:]]/) {
    printf "%s: no reason given for %s\n", "'"$allow"'", entry; bad++
  }
  allowed[entry] = 1; next
}
$1 == "H" { where[base($2)] = folder($2); next }
$1 == "I" {
  rest = substr($0, 3)
  split(rest, part, ":"); file = part[1]; lineno = part[2]
  inc = rest; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
  hb = base(inc)
  if (!(hb in where)) next
  from = folder(file); to = where[hb]
  if (!(from in rank)) { printf "%s:%s: folder %s is not in the layer order\n", file, lineno, from; bad++; next }
  if (!(to in rank)) { printf "%s:%s: folder %s of %s is not in the layer order\n", file, lineno, to, inc; bad++; next }
  if (rank[to] <= rank[from]) next
  key = file "->" hb
  if (key in allowed) { used[key] = 1; next }
  key = "sources/" from "/*->" hb
  if (key in allowed) { used[key] = 1; next }
  printf "%s:%s: %s (layer %d) includes %s of %s (layer %d)\n", file, lineno, shown[from], rank[from], inc, shown[to], rank[to]
  bad++
}
END {
  for (k in allowed) if (!(k in used)) printf "note: allowed include no longer made: %s\n", k
  if (bad) { printf "check-layers: %d fault(s): a lower folder includes a higher one outside %s\n", bad, "'"$allow"'"; exit 1 }
  print "check-layers: every include follows the layers"
}'
