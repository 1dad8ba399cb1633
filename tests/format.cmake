# Fails when a C or C++ file of the repository is not formatted as .clang-format says, naming the
# files. Run by CTest as:
#   cmake -DSOURCE_DIR=<repository> -DCLANG_FORMAT=<program> -DVERSION=<major> [-DGIT=<git>] -P tests/format.cmake
# The files are the ones git tracks; without a git checkout, the C and C++ files of the source folders.
cmake_minimum_required(VERSION 3.25)

set(patterns *.c *.cc *.cpp *.cxx *.h *.hh *.hpp *.hxx)

if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "clang-format not found; scripts/deps.sh installs it")
endif()
# Each release of clang-format breaks some lines differently: another one would judge the files by
# rules they were never formatted by.
execute_process(COMMAND ${CLANG_FORMAT} --version OUTPUT_VARIABLE version_text OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT version_text MATCHES "version ${VERSION}\\.")
  message(STATUS "found ${version_text}, not clang-format ${VERSION}: the formatting is not checked")
  return()
endif()

set(files "")
if(GIT)
  execute_process(COMMAND ${GIT} ls-files -- ${patterns} WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE listed RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0)
    string(REGEX REPLACE "\n$" "" listed "${listed}")
    string(REPLACE "\n" ";" files "${listed}")
  endif()
endif()
if(NOT files)
  set(globs "")
  foreach(dir src tests bench fuzz demo cmake)
    foreach(pattern ${patterns})
      list(APPEND globs ${dir}/${pattern})
    endforeach()
  endforeach()
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${globs})
endif()
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "no C or C++ files found under ${SOURCE_DIR}")
endif()

execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files} WORKING_DIRECTORY ${SOURCE_DIR}
                RESULT_VARIABLE rc ERROR_VARIABLE report)
if(NOT rc EQUAL 0)
  string(REGEX MATCHALL "[^\n:]+:[0-9]+:[0-9]+: error" errors "${report}")
  set(offending "")
  foreach(error ${errors})
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error$" "" file ${error})
    list(APPEND offending ${file})
  endforeach()
  list(REMOVE_DUPLICATES offending)
  list(JOIN offending "\n  " names)
  message(FATAL_ERROR "not formatted as .clang-format says (run clang-format -i on them):\n  ${names}\n\n${report}")
endif()
message(STATUS "${count} C and C++ files are formatted as .clang-format says")
