#!/usr/bin/env bash
# Installs what dpkg-buildpackage needs to make Grelm's Debian package (the
# Build-Depends of debian/control, through apt-get build-dep), then
#   dpkg-buildpackage -us -uc -b
# builds it in the tree, or tools/deb_build.sh in a scratch copy.
# Arguments are build profiles (nocheck: without what the tests need).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ensure_deps.sh"
grelm_ensure_deb_deps "$@"
