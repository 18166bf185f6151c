# Run by CPack on the staged files, before it builds the package: what Debian asks of a package
# beyond the installed files. The program loses the sections that dh_strip takes out as well, the
# manual page goes in compressed and the changelog is added, compressed too; gzip -n keeps names and
# times out, so the same files give the same bytes.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(GZIP gzip REQUIRED)

# Every folder of a package is 0755, whatever the umask of the one who builds it.
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path "${CPACK_TEMPORARY_DIRECTORY}" ${folders})
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                     WORLD_EXECUTE)
  endif()
endforeach()
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}")
  message(FATAL_ERROR "no staged files in ${root}")
endif()

if(CPACK_GLIMMORA_STRIP)
  execute_process(COMMAND ${CPACK_GLIMMORA_STRIP} --remove-section=.comment --remove-section=.note
                          "${root}/${CPACK_GLIMMORA_BINDIR}/glimmora" COMMAND_ERROR_IS_FATAL ANY)
endif()

file(GLOB pages "${root}/${CPACK_GLIMMORA_MANDIR}/man*/*")
foreach(page ${pages})
  if(NOT page MATCHES "\\.gz$")
    execute_process(COMMAND ${GZIP} -9n "${page}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

set(docdir "${root}/${CPACK_GLIMMORA_DOCDIR}")
file(COPY "${CPACK_GLIMMORA_CHANGELOG}" DESTINATION "${docdir}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND ${GZIP} -9nf "${docdir}/changelog" COMMAND_ERROR_IS_FATAL ANY)
