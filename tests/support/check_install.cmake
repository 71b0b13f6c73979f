# cmake -DBUILD=dir -DPREFIX=dir -P check_install.cmake
# Installs the build into PREFIX and checks that desktop menus would find the program.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(path bin/tamblor share/applications/tamblor.desktop
             share/icons/hicolor/32x32/apps/tamblor.png share/icons/hicolor/256x256/apps/tamblor.png
             share/metainfo/org.example.tamblor.metainfo.xml share/man/man1/tamblor.1.gz
             share/doc/tamblor/copyright)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(READ "${PREFIX}/share/applications/tamblor.desktop" entry)
foreach(line "Exec=tamblor" "Icon=tamblor" "Categories=Education;Math;"
            "StartupWMClass=Tamblor")
  string(FIND "${entry}" "${line}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()
