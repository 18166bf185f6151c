# Produces a source file that defines the build's date ("Mmm dd yyyy") and time ("hh:mm:ss"): the
# moment the program's sources or its version last changed, so that a build with nothing changed does
# nothing. With SOURCE_DATE_EPOCH set, the stamp is that instant (UTC), so builds are reproducible.
set(GLIMMORA_BUILD_STAMP_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/build_stamp.cpp)
set(GLIMMORA_BUILD_EPOCH_FILE ${CMAKE_CURRENT_BINARY_DIR}/generated/source_date_epoch.txt)
file(GLOB_RECURSE GLIMMORA_STAMPED_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../src/*)
# SOURCE_DATE_EPOCH as the build sees it (it is read at build time): noted on every build, the file
# touched only when the value changes, so that a new value stamps again and the same one does not.
add_custom_target(glimmora_build_epoch
  COMMAND ${CMAKE_COMMAND} -DEPOCH_OUT=${GLIMMORA_BUILD_EPOCH_FILE} -P ${CMAKE_CURRENT_LIST_DIR}/WriteBuildStamp.cmake
  BYPRODUCTS ${GLIMMORA_BUILD_EPOCH_FILE})
add_custom_command(OUTPUT ${GLIMMORA_BUILD_STAMP_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DOUT=${GLIMMORA_BUILD_STAMP_SOURCE} -DVERSION=${PROJECT_VERSION}
          -P ${CMAKE_CURRENT_LIST_DIR}/WriteBuildStamp.cmake
  DEPENDS ${GLIMMORA_STAMPED_SOURCES} ${GLIMMORA_BUILD_EPOCH_FILE} ${CMAKE_CURRENT_LIST_DIR}/WriteBuildStamp.cmake
  COMMENT "Stamping build date and time")
add_custom_target(glimmora_build_stamp DEPENDS ${GLIMMORA_BUILD_STAMP_SOURCE})
add_dependencies(glimmora_build_stamp glimmora_build_epoch)
