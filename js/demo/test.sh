#!/usr/bin/env bash
# Runs the demonstration page's test in headless Chromium: installs the pinned playwright-core
# of package-lock.json into DEST (never into the repository), copies the test beside it and
# runs it with node's test runner. The page, the package and the example contracts are served
# from the repository; the screenshot is saved as DEST/demo.png. Needs `make wasm` first.
# Usage: js/demo/test.sh DEST_DIR
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
mkdir -p "${1:?usage: test.sh DEST_DIR}"
dest=$(cd "$1" && pwd)

if [ ! -f "$top/js/dist/korvid_wasm.wasm" ]; then
  echo "demo test: js/dist is empty: run make wasm" >&2
  exit 1
fi
if ! cmp -s "$here/package-lock.json" "$dest/package-lock.json" || [ ! -d "$dest/node_modules" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$dest/"
  (cd "$dest" && npm ci --no-audit --no-fund --loglevel=error)
fi
cp "$here/browser.test.mjs" "$dest/"
cd "$dest"
KORVID_SOURCE="$top" KORVID_SCREENSHOT="$dest/demo.png" exec node --test browser.test.mjs
