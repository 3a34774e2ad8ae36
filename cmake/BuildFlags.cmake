# The flags every library and program of the project is built with.
#
#   slabwright_warnings  an INTERFACE target that carries the warning flags; every target of the
#                        project links it. -DSLABWRIGHT_WERROR=ON turns warnings into errors (CI).
#   hardening            Debian's hardening flags (those dpkg-buildflags gives a package), for
#                        every target, so that the package is built the way Debian builds its own.
#   sanitizers           -DSLABWRIGHT_SANITIZE=ON builds everything with AddressSanitizer and
#                        UndefinedBehaviorSanitizer; any finding ends the program.

option(SLABWRIGHT_WERROR "Treat compiler warnings as errors" OFF)
option(SLABWRIGHT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

add_library(slabwright_warnings INTERFACE)
target_compile_options(slabwright_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter
                                                     $<$<BOOL:${SLABWRIGHT_WERROR}>:-Werror>)

# Position-independent programs, so that the loader can place them anywhere.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
add_link_options(-Wl,-z,relro -Wl,-z,now)

if(SLABWRIGHT_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
else()
    # Fortified functions need the optimiser, and they hide from AddressSanitizer what it looks for.
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
