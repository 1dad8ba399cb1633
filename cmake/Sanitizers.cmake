# LC_SANITIZE builds everything with AddressSanitizer and UndefinedBehaviorSanitizer; any report
# ends the process with an error. The run-time options live in sanitizer_defaults.cpp, which every
# executable gets, so a test, the program and a benchmark behave the same however they are started.

option(LC_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(LC_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(lc_executables_in dir out)
  set(found "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    lc_executables_in(${subdir} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Call last, when every executable exists.
function(lc_add_sanitizer_defaults)
  if(NOT LC_SANITIZE)
    return()
  endif()
  lc_executables_in(${PROJECT_SOURCE_DIR} executables)
  foreach(target ${executables})
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizer_defaults.cpp)
  endforeach()
endfunction()
