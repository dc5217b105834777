# The Windows installer: cmake --build <build> --target installer writes
# vantrel-<version>-setup.exe with makensis (vantrel.nsi). What it installs is staged by
# cmake --install into <build>/installer-stage: the programs, the DLLs they load from the
# MinGW-w64 prefix (found by their imports), Qt's plugins that the program uses (the Windows
# platform, the Vista style), and the root certificate when the build checks the servers.
# Included by the top-level CMakeLists.txt for a Windows build, in place of Package.cmake.

file(STRINGS ${CMAKE_SOURCE_DIR}/app/u_fMenuSerialNo.ui _vantrel_label REGEX "Vantrel v\\. [0-9.]+<")
if(NOT _vantrel_label MATCHES "Vantrel v\\. ([0-9]+\\.[0-9]+\\.[0-9]+)<")
  message(FATAL_ERROR "The version label of the main window was not found in u_fMenuSerialNo.ui")
endif()
set(VANTREL_INSTALLER_VERSION ${CMAKE_MATCH_1})

install(TARGETS vantrel_installed vantrel-payload RUNTIME DESTINATION .)
# The DLLs the programs and the plugins import, from the prefix (StageDlls.cmake).
find_program(VANTREL_MINGW_OBJDUMP NAMES x86_64-w64-mingw32-objdump REQUIRED)
set(_plugins platforms/qwindows.dll styles/qwindowsvistastyle.dll)
set(_importers $<TARGET_FILE:vantrel_installed> $<TARGET_FILE:vantrel-payload>)
foreach(plugin ${_plugins})
  list(APPEND _importers ${VANTREL_MINGW_CACHE}/plugins/${plugin})
endforeach()
install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" \"-DPROGRAMS=${_importers}\"
                -DDLL_DIR=${VANTREL_MINGW_CACHE}/bin -DOBJDUMP=${VANTREL_MINGW_OBJDUMP}
                \"-DDEST=\${CMAKE_INSTALL_PREFIX}\"
                -P ${CMAKE_CURRENT_LIST_DIR}/StageDlls.cmake COMMAND_ERROR_IS_FATAL ANY)")
foreach(plugin ${_plugins})
  get_filename_component(_dir ${plugin} DIRECTORY)
  install(FILES ${VANTREL_MINGW_CACHE}/plugins/${plugin} DESTINATION ${_dir})
endforeach()
if(VANTREL_TLS_ROOT_CERT)
  install(FILES ${VANTREL_TLS_ROOT_CERT} DESTINATION . RENAME root.crt)
endif()

set(_stage ${CMAKE_BINARY_DIR}/installer-stage)
set(_setup ${CMAKE_BINARY_DIR}/vantrel-${VANTREL_INSTALLER_VERSION}-setup.exe)
add_custom_target(installer
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_stage}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${_stage} --strip
  COMMAND makensis -V2 -DVERSION=${VANTREL_INSTALLER_VERSION} -DSTAGE=${_stage}
          -DOUTFILE=${_setup} ${CMAKE_SOURCE_DIR}/packaging/windows/vantrel.nsi
  DEPENDS vantrel_installed vantrel-payload
  COMMENT "Windows installer ${_setup}" VERBATIM)
