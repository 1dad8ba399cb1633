# The six built-in constants are written into a generated header as C++ string literals. A value
# is kept byte for byte: quotes, backslashes and control characters are escaped, so no value can
# break the build or add code to the program.

# out = value written as the inside of a C++ string literal. Control characters become three-digit
# octal escapes, which cannot swallow a digit that follows them.
function(lc_cxx_string_literal out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  foreach(code RANGE 1 31)
    string(ASCII ${code} char)
    math(EXPR high "${code} / 8")
    math(EXPR low "${code} % 8")
    string(REPLACE "${char}" "\\0${high}${low}" value "${value}")
  endforeach()
  string(ASCII 127 delete)
  string(REPLACE "${delete}" "\\177" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Writes the header that src/app/constants.h.in describes to header.
function(lc_write_constants_header header)
  foreach(name CLAIM_HOME_URL SOURCE_HOME_URL TUTORIAL_URL LANDING_STEM LANDING_PREFIX NOTICE_BASE_URL)
    lc_cxx_string_literal(${name}_LITERAL "${${name}}")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/src/app/constants.h.in ${header} @ONLY)
endfunction()
