# Run by `cmake --install`: the manual pages and orlimba-pager made for the prefix they are
# installed under now (a --prefix given to the install included), not the one configured.
# Set by the caller: ORLIMBA_SOURCE_DIR, ORLIMBA_BINARY_DIR (where they are made), ORLIMBA_BINDIR, ORLIMBA_DATADIR, ORLIMBA_DOCDIR,
# ORLIMBA_MANDIR (each relative to the prefix, or absolute), PROJECT_VERSION and
# ORLIMBA_MAN_DATE.

function(orlimba_full_path variable folder)
  if(IS_ABSOLUTE "${folder}")
    set(${variable} "${folder}" PARENT_SCOPE)
  else()
    set(${variable} "${CMAKE_INSTALL_PREFIX}/${folder}" PARENT_SCOPE)
  endif()
endfunction()

orlimba_full_path(CMAKE_INSTALL_FULL_BINDIR "${ORLIMBA_BINDIR}")
orlimba_full_path(CMAKE_INSTALL_FULL_DATADIR "${ORLIMBA_DATADIR}")
orlimba_full_path(CMAKE_INSTALL_FULL_DOCDIR "${ORLIMBA_DOCDIR}")
orlimba_full_path(mandir "${ORLIMBA_MANDIR}")

set(made "${ORLIMBA_BINARY_DIR}/installed")
file(MAKE_DIRECTORY "${made}")
foreach(page orlimba orlimba-scramble)
  configure_file("${ORLIMBA_SOURCE_DIR}/man/${page}.1.in" "${made}/${page}.1" @ONLY)
  file(INSTALL "${made}/${page}.1" DESTINATION "${mandir}/man1")
endforeach()

# The pager's name of its own, for the pager alternative and sensible-pager: the Linux
# mode, with the viewer named by its full path (quoted for the shell).
string(REPLACE "'" "'\\''" viewer "${CMAKE_INSTALL_FULL_BINDIR}/orlimba")
file(WRITE "${made}/orlimba-pager" "#!/bin/sh\n# orlimba's Linux mode, as a pager.\nexec '${viewer}' --linux \"$@\"\n")
file(INSTALL "${made}/orlimba-pager" DESTINATION "${CMAKE_INSTALL_FULL_BINDIR}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                      WORLD_EXECUTE)
# Its page is orlimba's.
file(MAKE_DIRECTORY "$ENV{DESTDIR}${mandir}/man1")
file(CREATE_LINK orlimba.1 "$ENV{DESTDIR}${mandir}/man1/orlimba-pager.1" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${mandir}/man1/orlimba-pager.1")
