#!/usr/bin/env bash
# Installs what the UCI match runner needs: Node.js and npm from Debian when
# they are missing, then the runner's modules at the versions of
# package-lock.json (npm ci). With --engines, also the opponents the
# strength figures use: Debian's stockfish, ethereal-chess and toga2.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$root/tools/ensure_deps.sh"
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  grelm_ensure_deps nodejs npm
fi
if [ "${1:-}" = "--engines" ]; then grelm_ensure_deps stockfish ethereal-chess toga2; fi
cd "$here"
npm ci --no-audit --no-fund
