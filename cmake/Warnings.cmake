# The warning set for the project's own code. Only our targets are built in this project; Qt, QCoro,
# GoogleTest, Google Benchmark, libcurl and PCRE2 come in through system include directories, so
# their headers are not judged. LC_WARNINGS_AS_ERRORS stays off by default, so that a newer compiler
# with new warnings does not stop a user's build; ./test (and with it CI) turns it on.

option(LC_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

set(LC_WARNING_FLAGS
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast -Wformat=2
  -Wundef -Wpointer-arith -Wcast-align -Wmissing-format-attribute -Wimplicit-fallthrough
  -Wextra-semi -Wmissing-declarations)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND LC_WARNING_FLAGS -Wlogical-op -Wduplicated-cond -Wduplicated-branches)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND LC_WARNING_FLAGS -Wrange-loop-analysis)
endif()
add_compile_options(${LC_WARNING_FLAGS})
if(LC_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
