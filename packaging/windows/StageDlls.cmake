# Copies the DLLs that programs import, and the DLLs those import, from a folder of DLLs into a
# destination: what the installer ships beside the programs. Imports found nowhere in the folder
# are Windows' own (kernel32.dll, msvcrt.dll...). Windows finds DLLs whatever the letter case of
# their names, so they are matched without regard to it.
#
#   cmake -DPROGRAMS="a.exe;b.dll" -DDLL_DIR=<dir> -DOBJDUMP=<objdump> -DDEST=<dir> -P StageDlls.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB _dlls LIST_DIRECTORIES false "${DLL_DIR}/*.dll")
foreach(_dll IN LISTS _dlls)
  get_filename_component(_name "${_dll}" NAME)
  string(TOLOWER "${_name}" _name)
  set("_path_${_name}" "${_dll}")
endforeach()

set(_queue ${PROGRAMS})
set(_seen)
while(_queue)
  list(POP_FRONT _queue _file)
  execute_process(COMMAND "${OBJDUMP}" -p "${_file}" OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "Cannot read the imports of ${_file}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" _imports "${_out}")
  foreach(_import IN LISTS _imports)
    string(REGEX REPLACE "^DLL Name: " "" _name "${_import}")
    string(STRIP "${_name}" _name)
    string(TOLOWER "${_name}" _name)
    if(NOT DEFINED "_path_${_name}" OR _name IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen "${_name}")
    list(APPEND _queue "${_path_${_name}}")
    file(COPY "${_path_${_name}}" DESTINATION "${DEST}")
    message(STATUS "Staged: ${_path_${_name}}")
  endforeach()
endwhile()
