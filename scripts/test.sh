#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing "${TEST_PACKAGES[@]}"
build
status=0
(cd "$BUILD" && ctest --output-on-failure -j 2 --timeout 900) || status=$?
end_stray_offices
exit $status
