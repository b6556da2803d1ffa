#!/usr/bin/env bash
# Builds Grelm (Release, in build/) and starts it at the console from the
# repository root, where it finds its opening book grelm.obk. Arguments are
# passed on to grelm (for instance -hash 64).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/ensure_deps.sh"
grelm_ensure_deps "${GRELM_BUILD_DEPS[@]}"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"${GRELM_JOBS:-$(nproc)}" --target grelm grelm-tool >/dev/null
cd "$root"
exec build/grelm "$@"
