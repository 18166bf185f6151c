# Produces a source file that defines the build's date ("Mmm dd yyyy") and time ("hh:mm:ss").
# With SOURCE_DATE_EPOCH set, the stamp is that instant (UTC), so builds are reproducible.
set(GLIMMORA_BUILD_STAMP_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/build_stamp.cpp)
add_custom_target(glimmora_build_stamp
  COMMAND ${CMAKE_COMMAND} -DOUT=${GLIMMORA_BUILD_STAMP_SOURCE} -P ${CMAKE_CURRENT_LIST_DIR}/WriteBuildStamp.cmake
  BYPRODUCTS ${GLIMMORA_BUILD_STAMP_SOURCE}
  COMMENT "Stamping build date and time")
