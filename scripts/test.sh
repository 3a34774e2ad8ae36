#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing "${TEST_PACKAGES[@]}"
build
# The tests end the offices they start, by process id, and fail when one is left behind.
cd "$BUILD" && exec ctest --output-on-failure -j 2 --timeout 900
