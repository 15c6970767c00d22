# Makes sqos's disk 1 image: a fresh 64 MiB file system with /bin (every
# program in the directory PROGRAMS), /home and /tmp. Run by the build:
#   cmake -DSQFS=sqfs -DDISK=image -DPROGRAMS=directory -P sqos_disk.cmake
set(fresh ${DISK}.new)
file(REMOVE ${fresh})
function(sqfs)
  execute_process(COMMAND ${SQFS} ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "sqfs ${ARGN} failed")
  endif()
endfunction()
sqfs(mkfs ${fresh} 64M)
foreach(directory /bin /home /tmp)
  sqfs(mkdir ${fresh} ${directory})
endforeach()
file(GLOB programs ${PROGRAMS}/*)
list(FILTER programs EXCLUDE REGEX "\\.sym$")  # the debuggers' symbols stay on the host
foreach(program ${programs})
  get_filename_component(name ${program} NAME)
  sqfs(put ${fresh} ${program} /bin/${name})
endforeach()
file(RENAME ${fresh} ${DISK})
