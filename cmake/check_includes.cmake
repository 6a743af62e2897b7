cmake_minimum_required(VERSION 3.25)
# cmake -DFOLDERS=a;b [-DHEADERS=c/h.h;...] -DSOURCES=f1;f2 -DSTAMP=file -P check_includes.cmake
#
# Fails when one of SOURCES includes, in quotes, a header outside FOLDERS
# that is not one of HEADERS. A front end or a subsystem's windows, which
# may see only the application layer below them, are held to it here:
# header views cannot do it, since the application layer's own headers
# name the layers below it.
set(faults "")
foreach(source ${SOURCES})
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    string(REGEX REPLACE "/.*" "" folder "${header}")
    if(header IN_LIST HEADERS)
      continue()
    endif()
    if(NOT folder IN_LIST FOLDERS OR NOT header MATCHES "/")
      list(APPEND faults "${source}: includes \"${header}\"")
    endif()
  endforeach()
endforeach()
if(faults)
  string(REPLACE ";" ", " allowed "${FOLDERS}")
  list(JOIN faults "\n" text)
  set(also "")
  if(HEADERS)
    string(REPLACE ";" ", " also "${HEADERS}")
    set(also " and ${also}")
  endif()
  message(FATAL_ERROR "${text}\nThese sources include only the headers of: ${allowed}${also}.")
endif()
file(TOUCH ${STAMP})
