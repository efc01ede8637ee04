# kesto_target_headers(TARGET PUBLIC|PRIVATE FOLDER HEADER...): the headers of src/FOLDER that TARGET
# offers, included everywhere as "FOLDER/HEADER".
#
# src/ is not an include path. Each target gets an include folder of its own in the build tree holding
# one forwarding header per listed header (as Qt's own include folders do), given PUBLIC for a library,
# PRIVATE for a program. A target therefore reaches the headers of the targets it links, and a header of
# a layer it does not link is "not found" at compile time. The headers are added to the target's sources
# as well, so AUTOMOC and IDEs see them.
function(kesto_target_headers target scope folder)
  if(NOT scope MATCHES "^(PUBLIC|PRIVATE)$")
    message(FATAL_ERROR "kesto_target_headers(${target} ...): the second argument is PUBLIC or PRIVATE")
  endif()
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  set(sources "")
  foreach(header IN LISTS ARGN)
    set(source ${PROJECT_SOURCE_DIR}/src/${folder}/${header})
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "kesto_target_headers(${target} ...): ${source} does not exist")
    endif()
    # Rewritten only when the text changes, so a re-run of CMake rebuilds nothing.
    set(forward "// Forwards to src/${folder}/${header} for the targets that link ${target}.\n")
    string(APPEND forward "#include \"${source}\"\n")
    file(CONFIGURE OUTPUT ${root}/${folder}/${header} CONTENT "${forward}" @ONLY)
    list(APPEND sources ${source})
  endforeach()
  target_sources(${target} PRIVATE ${sources})
  target_include_directories(${target} ${scope} ${root})
endfunction()
