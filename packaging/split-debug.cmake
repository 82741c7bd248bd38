# Run by CPack on the staged files before it packs them, as Debian's dh_strip does: each
# program's debug information goes to a file named by its build id, in the folder tree of a
# -dbgsym package (CPACK_ORLIMBA_DEBUG_DIR/usr/lib/debug/.build-id/), and the packaged
# program is stripped of it, of the compiler's comment and of the notes but the build id.
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
if(NOT programs)
  message(FATAL_ERROR "split-debug: no programs staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
file(REMOVE_RECURSE "${CPACK_ORLIMBA_DEBUG_DIR}")
foreach(program ${programs})
  execute_process(COMMAND readelf --notes "${program}" OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
  if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "split-debug: ${program} has no build id")
  endif()
  set(debug "${CPACK_ORLIMBA_DEBUG_DIR}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
  get_filename_component(folder "${debug}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND objcopy --only-keep-debug --compress-debug-sections "${program}" "${debug}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD "${debug}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${program}"
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND objcopy --add-gnu-debuglink=${debug} "${program}" COMMAND_ERROR_IS_FATAL ANY)
  message(STATUS "split-debug: ${program} stripped; its debug information is in ${debug}")
endforeach()
