# Hardening as Debian builds its packages (dpkg-buildflags with hardening=+all): stack protector,
# fortified libc calls, format-string checks, position-independent executables and a read-only
# relocation table bound at start-up. Applies to every target of ours; include it before
# Warnings.cmake, whose -Wformat=2 must come after the plain -Wformat here.

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)

# The fortified calls need optimisation, and they bypass the checks of AddressSanitizer, which the
# sanitizer and fuzz builds rely on.
if(NOT LC_SANITIZE AND NOT LC_FUZZ_ONLY)
  add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE$<SEMICOLON>-D_FORTIFY_SOURCE=2>)
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)

add_link_options(-Wl,-z,relro,-z,now)
