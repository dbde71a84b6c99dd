# The program on a desktop: the help library beside the built program, the icon drawn from
# the program's own artwork, and what `cmake --install` puts where a Linux desktop finds it.

# Beside the built program, so that help works without installing.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/PMTavlin.hlp ${CMAKE_BINARY_DIR}/PMTavlin.hlp COPYONLY)

add_executable(pmtavelin-icon icontool/mkicon.cpp)
target_link_libraries(pmtavelin-icon PRIVATE pmresources)

set(TAVELIN_ICON_SIZES 32 48 64 128 256)
set(icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(icon_files)
foreach(size ${TAVELIN_ICON_SIZES})
  list(APPEND icon_files ${icon_dir}/pmtavelin-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
  COMMAND pmtavelin-icon ${icon_dir} ${TAVELIN_ICON_SIZES}
  DEPENDS pmtavelin-icon
  COMMENT "Drawing the desktop icon")
add_custom_target(pmtavelin-icons ALL DEPENDS ${icon_files})

install(FILES PMTavlin.hlp DESTINATION ${CMAKE_INSTALL_DATADIR}/pmtavelin)
install(FILES pmtavelin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES pmtavelin-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME pmtavelin.xml)
foreach(size ${TAVELIN_ICON_SIZES})
  install(FILES ${icon_dir}/pmtavelin-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME pmtavelin.png)
endforeach()

# Refresh the desktop's caches when installing for real (not into a staging DESTDIR).
install(CODE [[
  if(NOT "$ENV{DESTDIR}")
    find_program(update_mime update-mime-database)
    find_program(update_desktop update-desktop-database)
    if(update_mime)
      execute_process(COMMAND ${update_mime} "${CMAKE_INSTALL_PREFIX}/share/mime")
    endif()
    if(update_desktop)
      execute_process(COMMAND ${update_desktop} "${CMAKE_INSTALL_PREFIX}/share/applications")
    endif()
  endif()
]])
