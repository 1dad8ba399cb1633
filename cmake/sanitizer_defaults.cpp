// Run-time options of the sanitizer build, read by the sanitizer runtimes before main(); an
// environment variable of the same name still overrides them. They excuse the libraries we link,
// never our code: Chromium inside Qt WebEngine deletes some objects through a base of another
// size, and it, udev, fontconfig, PulseAudio and D-Bus (which Qt's X11 platform connects to on a
// real display) keep allocations for the life of the process.

#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>

extern "C" {

// The UBSan runtime looks this hook up too, but GCC ships no header that declares it.
const char* __ubsan_default_options();

const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libudev.so\n"
           "leak:libfontconfig.so\n"
           "leak:libpulse.so\n"
           "leak:libdbus-1.so\n";
}

const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}
}
