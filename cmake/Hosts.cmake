# The list of hosts: one row each, naming the host's folder (src/hosts/NAME, with its descriptor.h)
# and the namespace of its descriptor (kDescriptor) and runner (kRunner). The order is the order in
# which --help lists their options and the automatic choice tries them. The program and the web page
# both read this list.
set(GLIMMORA_HOST_ROWS "")
macro(glimmora_host_row name namespace)
  list(APPEND GLIMMORA_HOST_ROWS "${name}=${namespace}")
endmacro()

# The window: SDL's (and the guest of other programs' windows, on X11) everywhere but on Windows,
# where GDI draws it. Each system's build lists its own, so --help shows what that build has.
if(WIN32)
  glimmora_host_row(gdi    hosts::gdi)
  set(GLIMMORA_OTHER_SYSTEMS_HOSTS window guest)
else()
  glimmora_host_row(window hosts::window)
  glimmora_host_row(guest  hosts::guest)
  set(GLIMMORA_OTHER_SYSTEMS_HOSTS gdi)
endif()
glimmora_host_row(terminal hosts::term)
glimmora_host_row(recorder hosts::recorder)
glimmora_host_row(headless hosts::headless)
glimmora_host_row(report   hosts::report)
glimmora_host_row(export   hosts::scene_export)

# Every host of the list, built or not (for the lists of tests and benchmarks).
set(GLIMMORA_ALL_HOSTS "")
foreach(row ${GLIMMORA_HOST_ROWS})
  string(REGEX REPLACE "=.*" "" name "${row}")
  list(APPEND GLIMMORA_ALL_HOSTS ${name})
endforeach()
# The hosts of the list together with those only other systems' builds have: the tests, benchmarks
# and end-to-end scripts named after a host are left out of a build that does not build it.
set(GLIMMORA_KNOWN_HOSTS ${GLIMMORA_ALL_HOSTS} ${GLIMMORA_OTHER_SYSTEMS_HOSTS})

# glimmora_write_host_rows(FILE [BUILT name...]): writes the command line's table of hosts to FILE
# (app/host_rows.inc): every host's descriptor, and the runner of those built.
function(glimmora_write_host_rows file)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "BUILT")
  set(includes "")
  set(rows "")
  foreach(row ${GLIMMORA_HOST_ROWS})
    string(REGEX REPLACE "=.*" "" name "${row}")
    string(REGEX REPLACE ".*=" "" namespace "${row}")
    string(APPEND includes "#include \"hosts/${name}/descriptor.h\"\n")
    if(name IN_LIST arg_BUILT)
      set(runner "&glimmora::${namespace}::kRunner")
    else()
      set(runner "nullptr")
    endif()
    string(APPEND rows "  {&glimmora::${namespace}::kDescriptor, ${runner}}, \\\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT
       "// Made by the build from cmake/Hosts.cmake.\n#pragma once\n\n${includes}\n#define GLIMMORA_HOST_ROWS \\\n${rows}\n"
       @ONLY)
endfunction()
