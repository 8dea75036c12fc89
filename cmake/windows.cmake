# The Windows branch of the build, cross-compiled with MinGW-w64 (cmake/mingw-w64.cmake): one
# static zemrilo.exe that needs no DLL beyond Windows' own.

# Static archives only: Windows has no zlib1.dll or libsodium.dll to load.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
add_link_options(-static $<$<CONFIG:Release>:-s>)

# Boost and RapidJSON are header-only: Debian's headers, reached through a folder that links to them
# alone, so that no other header of the Linux machine can be picked up. As an imported target's
# folder it is a system one, whose warnings are not the program's.
add_library(Boost::headers INTERFACE IMPORTED)
set_target_properties(Boost::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${ZEMRILO_WIN_DEPS}/links)
set(RAPIDJSON_INCLUDE "")

# Windows 10 and 11; the wide calls throughout.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
set(WINDOWS_SYSTEM_LIBRARIES ws2_32 mswsock iphlpapi)

# The tests run under Wine, each in a fresh prefix inside a network namespace of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_SOURCE_DIR}/tests/lib/isolated.sh ${CMAKE_SOURCE_DIR}/tests/lib/wine_prefix.sh wine)

# The program as users start it: no console, the UTF-8 code page for every call that takes
# narrow text, the icon drawn from the emblem, and the version with the product's and maker's names.
function(windows_program target)
  file(STRINGS ${CMAKE_SOURCE_DIR}/host/settings.h version_line REGEX "appVersion = \"[0-9.]+\"")
  string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" APP_VERSION "${version_line}")
  string(REPLACE "." "," APP_VERSION_COMMAS "${APP_VERSION}")
  set(APP_VERSION ${APP_VERSION} PARENT_SCOPE)
  set(out ${CMAKE_BINARY_DIR}/generated/windows)
  configure_file(${CMAKE_SOURCE_DIR}/app/windows/zemrilo.rc.in ${out}/zemrilo.rc @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/app/windows/zemrilo.manifest ${out}/zemrilo.manifest COPYONLY)
  add_custom_command(
    OUTPUT ${out}/zemrilo.ico
    COMMAND python3 ${CMAKE_SOURCE_DIR}/cmake/windows_icon.py ${CMAKE_SOURCE_DIR}/web/ui/emblem.svg ${out}/zemrilo.ico
    DEPENDS ${CMAKE_SOURCE_DIR}/web/ui/emblem.svg ${CMAKE_SOURCE_DIR}/cmake/windows_icon.py
    COMMENT "Drawing the program's icon")
  set_source_files_properties(${out}/zemrilo.rc PROPERTIES OBJECT_DEPENDS "${out}/zemrilo.ico;${out}/zemrilo.manifest")
  target_sources(${target} PRIVATE ${out}/zemrilo.rc)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
endfunction()

# The installer users run: zemrilo-setup.exe beside the program, made with NSIS.
function(windows_installer target)
  set(out ${CMAKE_BINARY_DIR}/zemrilo-setup.exe)
  add_custom_command(
    OUTPUT ${out}
    COMMAND makensis -V2 -INPUTCHARSET UTF8 -DEXE=$<TARGET_FILE:${target}> -DICON=${CMAKE_BINARY_DIR}/generated/windows/zemrilo.ico
            -DVERSION=${APP_VERSION} -DOUT=${out} ${CMAKE_SOURCE_DIR}/app/windows/installer.nsi
    DEPENDS ${target} ${CMAKE_SOURCE_DIR}/app/windows/installer.nsi ${CMAKE_BINARY_DIR}/generated/windows/zemrilo.ico
    COMMENT "Making the installer")
  add_custom_target(installer ALL DEPENDS ${out})
endfunction()
