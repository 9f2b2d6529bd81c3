# cmake --install: one self-contained program folder <prefix>/lib/vestary (the programs,
# the plug-in and what they read beside themselves), links in <prefix>/bin, and the
# desktop, manual, completion and service files where the system looks for them.
set(VST_PROGRAM_DIR lib/vestary)
set(VST_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS vst vst-cli RUNTIME DESTINATION ${VST_PROGRAM_DIR})
install(TARGETS Opticum LIBRARY DESTINATION ${VST_PROGRAM_DIR})
# The build puts images, templates and help pages beside vst; install those that exist.
foreach(folder images Templates help)
  install(DIRECTORY ${VST_OUTPUT_DIR}/${folder} DESTINATION ${VST_PROGRAM_DIR} OPTIONAL)
endforeach()
# Its presence tells the programs that their folder is an installed one, never a data folder
# (root could write there, and a package manager owns it).
install(FILES ${VST_PACKAGING_DIR}/INSTALLED DESTINATION ${VST_PROGRAM_DIR})

# Relative links, so the tree works under any prefix and DESTDIR.
set(VST_LINK_DIR ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${VST_LINK_DIR})
foreach(program vst vst-cli)
  file(CREATE_LINK ../${VST_PROGRAM_DIR}/${program} ${VST_LINK_DIR}/${program} SYMBOLIC)
  install(FILES ${VST_LINK_DIR}/${program} DESTINATION bin)
endforeach()

# Manual pages and the changelog, compressed as Debian expects.
set(VST_GZIP_OUTPUTS)
function(vst_install_gzipped source destination)
  get_filename_component(name ${source} NAME)
  set(output ${CMAKE_BINARY_DIR}/gzipped/${destination}/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gzipped/${destination}
    COMMAND gzip -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
  set(VST_GZIP_OUTPUTS ${VST_GZIP_OUTPUTS} ${output} PARENT_SCOPE)
  install(FILES ${output} DESTINATION ${destination})
endfunction()
foreach(page vst.1 vst-cli.1 vestary-task.5)
  string(REGEX REPLACE ".*\\." "" section ${page})
  vst_install_gzipped(${VST_PACKAGING_DIR}/man/${page} share/man/man${section})
endforeach()
vst_install_gzipped(${VST_PACKAGING_DIR}/changelog share/doc/vestary)
add_custom_target(gzipped-docs ALL DEPENDS ${VST_GZIP_OUTPUTS})
install(FILES ${VST_PACKAGING_DIR}/copyright DESTINATION share/doc/vestary)

install(FILES ${VST_PACKAGING_DIR}/vestary.desktop DESTINATION share/applications)
install(FILES ${VST_PACKAGING_DIR}/io.github.vestary.Vestary.metainfo.xml DESTINATION share/metainfo)
install(FILES ${VST_PACKAGING_DIR}/vst-cli.bash-completion
        DESTINATION share/bash-completion/completions RENAME vst-cli)
# The launcher's icon: the drawing itself, and the usual fixed sizes rendered from it for
# desktops and software centres that want pixels.
set(VST_APP_ICON ${PROJECT_SOURCE_DIR}/resources/icons/vestary.svg)
install(FILES ${VST_APP_ICON} DESTINATION share/icons/hicolor/scalable/apps)
find_program(VST_RSVG_CONVERT rsvg-convert)
if(VST_RSVG_CONVERT)
  set(VST_ICON_OUTPUTS)
  foreach(size 16 22 24 32 48 64 128 256)
    set(folder ${CMAKE_BINARY_DIR}/hicolor/${size}x${size}/apps)
    add_custom_command(OUTPUT ${folder}/vestary.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${VST_RSVG_CONVERT} -w ${size} -h ${size} -o ${folder}/vestary.png ${VST_APP_ICON}
      DEPENDS ${VST_APP_ICON}
      VERBATIM)
    list(APPEND VST_ICON_OUTPUTS ${folder}/vestary.png)
    install(FILES ${folder}/vestary.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(app-icons ALL DEPENDS ${VST_ICON_OUTPUTS})
else()
  message(WARNING "rsvg-convert not found (librsvg2-bin): only the scalable icon is installed")
endif()

# The user unit names the installed program by its full path, so it is made at install
# time, when the prefix (cmake --install --prefix) is known.
install(CODE "configure_file(${VST_PACKAGING_DIR}/vestary.service.in ${CMAKE_BINARY_DIR}/vestary.service @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/vestary.service DESTINATION lib/systemd/user)
