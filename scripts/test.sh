#!/usr/bin/env bash
# Installs what is missing, builds (warnings are errors here) and runs every test. In CI
# (CI=true), or with SLABWRIGHT_SANITIZE=1, the tests that need no office run once more, built
# with AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of their own.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing "${TEST_PACKAGES[@]}"
build -DSLABWRIGHT_WERROR=ON
status=0
# The tests end the offices they start, by process id, and fail when one is left behind.
(cd "$BUILD" && ctest --output-on-failure -j 2 --timeout 900) || status=$?

if [ "${CI:-}" = true ] || [ "${SLABWRIGHT_SANITIZE:-}" = 1 ]; then
    SANITIZED="${SLABWRIGHT_SANITIZED_BUILD_DIR:-$BUILD-asan}"
    cmake -S "$ROOT" -B "$SANITIZED" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLABWRIGHT_SANITIZE=ON \
        -DSLABWRIGHT_WERROR=ON >/dev/null
    cmake --build "$SANITIZED" -j "$(nproc)" --target slabwright_tests_without_office
    # Any finding ends the test program with its stack (the tests' environment says so).
    (cd "$SANITIZED" && ctest --output-on-failure -j 2 --timeout 900 --label-exclude office) || status=$?
fi
exit "$status"
