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

install(TARGETS vantrel_installed vantrel-payload RUNTIME_DEPENDENCY_SET vantrel_dlls
        RUNTIME DESTINATION .)
install(RUNTIME_DEPENDENCY_SET vantrel_dlls DESTINATION .
        DIRECTORIES ${VANTREL_MINGW_CACHE}/bin
        PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
        POST_INCLUDE_REGEXES "^${VANTREL_MINGW_CACHE}/"
        POST_EXCLUDE_REGEXES ".*")
foreach(plugin platforms/qwindows.dll styles/qwindowsvistastyle.dll)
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
