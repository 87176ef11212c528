#!/usr/bin/env bash
# Builds the web UI with Vite into frontend/dist and compiles it into a
# GResource C source for the shell to embed.
#   build-ui.sh <frontend folder> <output .c file>
# Several build folders may build at once: the frontend folder is locked.
set -euo pipefail
fe="$1"
out="$2"
prefix="/com/zentavori/desktop/ui"

exec 9>"$fe/.build.lock"
flock 9
cd "$fe"
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
npm run build --silent >/dev/null

xml="$(mktemp)"
trap 'rm -f "$xml" "$out.tmp"' EXIT
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<gresources>'
  echo "  <gresource prefix=\"$prefix\">"
  (cd dist && find . -type f | LC_ALL=C sort | sed 's|^\./||') | while IFS= read -r f; do
    case "$f" in
      *[\<\>\&\"]*) echo "build-ui: unexpected file name: $f" >&2; exit 1 ;;
    esac
    printf '    <file>%s</file>\n' "$f"
  done
  echo '  </gresource>'
  echo '</gresources>'
} >"$xml"
glib-compile-resources --sourcedir=dist --generate-source --c-name kestrova_ui \
  --target="$out.tmp" "$xml"
mv "$out.tmp" "$out"
