#!/usr/bin/env bash
# Prints, as deb822 paragraphs of "deb-src" entries, the package sources the system's
# own apt configuration uses for one release: every enabled "deb" entry (one-line
# form in sources.list and sources.list.d/*.list, deb822 form in *.sources) whose
# suite is the release or one of its own (release-updates, release-security), with
# its URIs, suites, components and Signed-By. Nothing if it has none.
#   scripts/apt-source-entries.sh RELEASE
# APT_SOURCE_LIST and APT_SOURCE_PARTS name other files to read (tests).
set -euo pipefail
release=${1:?usage: scripts/apt-source-entries.sh RELEASE}
list=${APT_SOURCE_LIST:-}
parts=${APT_SOURCE_PARTS:-}
if [ -z "$list" ] && [ -z "$parts" ] && command -v apt-config >/dev/null; then
  eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
fi
files=()
[ -n "$list" ] && [ -f "$list" ] && files+=("$list")
if [ -n "$parts" ] && [ -d "$parts" ]; then
  for f in "$parts"/*.list "$parts"/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
fi
[ ${#files[@]} = 0 ] && exit 0

awk -v release="$release" '
function ours(suite) { return suite == release || index(suite, release "-") == 1 }
function emit(uris, suites, comps, signed,   n, s, i, kept) {
  n = split(suites, s, /[ \t]+/)
  kept = ""
  for (i = 1; i <= n; i++)
    if (s[i] != "" && ours(s[i]))
      kept = kept (kept == "" ? "" : " ") s[i]
  if (kept == "" || uris == "")
    return
  printf "Types: deb-src\nURIs: %s\nSuites: %s\n", uris, kept
  if (comps != "")
    printf "Components: %s\n", comps
  if (signed ~ /^\n/) # a key written in, on the lines below
    printf "Signed-By:%s\n", signed
  else if (signed != "")
    printf "Signed-By: %s\n", signed
  printf "\n"
}
function flush() {
  if (inpar && enabled && (" " types " ") ~ / deb /)
    emit(f["uris"], f["suites"], f["components"], f["signed-by"])
  inpar = 0; enabled = 1; types = ""; key = ""
  delete f
}
FNR == 1 { if (deb822) flush(); deb822 = FILENAME ~ /\.sources$/; inpar = 0; enabled = 1 }
deb822 {
  if ($0 ~ /^#/) next
  if ($0 ~ /^[ \t]*$/) { flush(); next }
  if ($0 ~ /^[ \t]/) { # a continuation line (a key written into Signed-By)
    if (key != "") f[key] = f[key] "\n" $0
    next
  }
  inpar = 1
  i = index($0, ":")
  if (i == 0) next
  key = tolower(substr($0, 1, i - 1))
  value = substr($0, i + 1)
  gsub(/^[ \t]+|[ \t]+$/, "", value)
  f[key] = value
  if (key == "types") types = value
  if (key == "enabled") enabled = tolower(value) !~ /^(no|false|0)$/
  next
}
{
  sub(/#.*/, "")
  if ($1 != "deb") next
  i = 2; signed = ""
  if (substr($i, 1, 1) == "[") { # options: [ key=value ... ]
    opts = ""
    while (i <= NF) { opts = opts " " $i; if ($i ~ /\]$/) { i++; break } i++ }
    if (match(opts, /signed-by=[^] \t]+/))
      signed = substr(opts, RSTART + 10, RLENGTH - 10)
  }
  uri = $i; suite = $(i + 1); comps = ""
  for (j = i + 2; j <= NF; j++) comps = comps (comps == "" ? "" : " ") $j
  emit(uri, suite, comps, signed)
}
END { if (deb822) flush() }
' "${files[@]}"
