# Files compiled into a program as byte arrays, found at run time through
# platform/resources.h by the number or name the code uses.
#
#   mirel_add_resource(<target> <number-or-name> <file> [DEPENDS <target>...])
#
# A key made of digits is a resource number (104), anything else a name
# ("BUILDHASH"). The generated source registers itself at start-up, so it goes
# straight into the program (or test) target, not into a static library that
# the linker could drop.
#
#   mirel_add_build_hash(<target>)
#
# Gives <target> the resource "BUILDHASH": the product key, "_" and the short git
# commit of the source tree, refreshed at every build.
include_guard(GLOBAL)

function(mirel_add_resource target key file)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MirelResourceToSource.cmake)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  get_filename_component(file "${file}" ABSOLUTE)
  string(MAKE_C_IDENTIFIER "${target}_${key}" stem)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/resources/${stem}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${output} -DKEY=${key} -DSTEM=${stem}
            -P ${script}
    DEPENDS ${file} ${script}
    COMMENT "Compiling resource ${key} of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  target_link_libraries(${target} PRIVATE platform)
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
endfunction()

function(mirel_add_build_hash target)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MirelBuildHash.cmake)
  set(hash_file ${CMAKE_BINARY_DIR}/generated/BUILDHASH.txt)
  if(NOT TARGET mirel_build_hash)
    # Always runs; rewrites the file only when the commit changed, so an unchanged
    # tree rebuilds nothing.
    add_custom_target(mirel_build_hash
      COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${hash_file}
              -DPRODUCT_KEY=mirelpondvandolin -P ${script}
      BYPRODUCTS ${hash_file}
      COMMENT "Checking the build hash"
      VERBATIM)
  endif()
  mirel_add_resource(${target} BUILDHASH ${hash_file} DEPENDS mirel_build_hash)
endfunction()

#   mirel_add_content_resource(<target> <number-or-name> <generator> <file>)
#
# Compiles in a file that the content generator <generator> makes for the
# program itself (COutput::Write(EArchive::Program, <file>, ...)). Recorded here
# and set up by content/CMakeLists.txt, where the generators' runs are known;
# call it before that directory is added.
function(mirel_add_content_resource target key generator file)
  set_property(GLOBAL APPEND PROPERTY MIREL_CONTENT_RESOURCES "${target}|${key}|${generator}|${file}")
endfunction()

# For content/CMakeLists.txt: the recorded requests, each regenerated when its
# generator has run, gathered under the target mirel_program_resources.
function(mirel_compile_content_resources content_folder)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MirelResourceToSource.cmake)
  get_property(requests GLOBAL PROPERTY MIREL_CONTENT_RESOURCES)
  set(outputs)
  set(targets)
  foreach(request ${requests})
    string(REPLACE "|" ";" parts "${request}")
    list(GET parts 0 target)
    list(GET parts 1 key)
    list(GET parts 2 generator)
    list(GET parts 3 file)
    string(MAKE_C_IDENTIFIER "${target}_${key}" stem)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/resources/${stem}.cpp)
    # The source is rewritten only when its bytes change, and a stamp of its
    # own records the run: a generator that ran again with the same result
    # then costs neither this step at every build nor a new link.
    add_custom_command(
      OUTPUT ${output}.stamp
      BYPRODUCTS ${output}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${content_folder}/${generator}/program/${file} -DOUTPUT=${output}
              -DKEY=${key} -DSTEM=${stem} -P ${script}
      COMMAND ${CMAKE_COMMAND} -E touch ${output}.stamp
      DEPENDS ${content_folder}/${generator}.stamp ${script}
      COMMENT "Compiling resource ${key} of ${target}"
      VERBATIM)
    list(APPEND outputs ${output}.stamp)
    list(APPEND targets ${target})
    # The source is made in this directory; the program's build waits for it.
    target_sources(${target} PRIVATE ${output})
    target_link_libraries(${target} PRIVATE platform)
  endforeach()
  add_custom_target(mirel_program_resources ALL DEPENDS ${outputs})
  foreach(target ${targets})
    add_dependencies(${target} mirel_program_resources)
  endforeach()
endfunction()
