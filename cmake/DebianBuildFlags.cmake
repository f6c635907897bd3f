# Debian's build flags (dpkg-buildflags with hardening=+all): the stack protector,
# _FORTIFY_SOURCE, full RELRO and BIND_NOW, as Debian builds its own packages; the program reads
# network answers and files. On by default where dpkg-buildflags exists (dpkg-dev), so that the
# tree the tests check is the tree that is packaged; the instrumented (clang) build goes without.
find_program(DPKG_BUILDFLAGS_EXE dpkg-buildflags)
if(DPKG_BUILDFLAGS_EXE AND NOT PELMOR_SANITIZE)
    set(PELMOR_DEBIAN_BUILDFLAGS_DEFAULT ON)
else()
    set(PELMOR_DEBIAN_BUILDFLAGS_DEFAULT OFF)
endif()
option(PELMOR_DEBIAN_BUILDFLAGS "Build with Debian's build flags (dpkg-buildflags, hardening=+all)"
       ${PELMOR_DEBIAN_BUILDFLAGS_DEFAULT})

if(PELMOR_DEBIAN_BUILDFLAGS)
    if(NOT DPKG_BUILDFLAGS_EXE)
        message(FATAL_ERROR "PELMOR_DEBIAN_BUILDFLAGS needs dpkg-buildflags (Debian package dpkg-dev)")
    endif()
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        # Run from the source folder: its path is mapped to "." in the debugging information.
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${DPKG_BUILDFLAGS_EXE} --get ${kind}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE PELMOR_DEB_${kind}
            OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    string(APPEND CMAKE_CXX_FLAGS " ${PELMOR_DEB_CPPFLAGS} ${PELMOR_DEB_CXXFLAGS}")
    foreach(kind EXE SHARED MODULE)
        string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${PELMOR_DEB_LDFLAGS}")
    endforeach()
    message(STATUS "Debian build flags: ${PELMOR_DEB_CPPFLAGS} ${PELMOR_DEB_CXXFLAGS} ${PELMOR_DEB_LDFLAGS}")
endif()
