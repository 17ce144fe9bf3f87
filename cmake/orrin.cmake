# Shared helpers for the folder libraries.

# orrin_folder_library(<target> [EXCLUDE names...] [DEPS targets...]): a static library of
# the .cpp files in the calling folder, minus the excluded unit names.  The repository root
# is the include root ("runtime/bus.h").  A folder with no sources yet is an interface
# library, so later units drop in without touching the build.
function(orrin_folder_library target)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(unit IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${unit}.cpp)
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    if(ARG_DEPS)
      target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    if(ARG_DEPS)
      target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    endif()
  endif()
endfunction()

# orrin_fuzz_target(<name> SOURCES files... LIBS targets... SEEDS folder): a libFuzzer program
# and a test, labelled "fuzz", that runs ORRIN_FUZZ_RUNS inputs from the seeds.  New inputs go
# to a corpus folder in the build tree, never into the seeds.  Nothing without ORRIN_FUZZ.
function(orrin_fuzz_target name)
  if(NOT ORRIN_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_targets ${name})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${name} COMMAND ${name} -runs=${ORRIN_FUZZ_RUNS} -seed=1 ${corpus} ${ARG_SEEDS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 900)
endfunction()

# orrin_hot_path(<target>...): libraries that run on every guest cycle.  Optimised builds
# compile them at -O3, whose loop vectorisation pays in the PPU's line buffers and the
# interpreter's tables.  Without fast-math, every result stays what -O2 computes.
function(orrin_hot_path)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O3>)
  endforeach()
endfunction()
