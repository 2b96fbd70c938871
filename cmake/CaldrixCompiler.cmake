# Warnings for every target of the project; CI turns them into errors.
add_compile_options(-Wall -Wextra -Wpedantic)
if(CALDRIX_WERROR)
    add_compile_options(-Werror)
endif()

if(CALDRIX_SANITIZE)
    # Every report ends the process, so it fails the test that produced it.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# Shared in the test presets: every test and benchmark would otherwise carry
# its own copy of the whole program, which with sanitizers and debug
# information is some 400 MB per executable.
if(CALDRIX_SHARED_LIBS)
    set(CALDRIX_LIBRARY_TYPE SHARED)
else()
    set(CALDRIX_LIBRARY_TYPE STATIC)
endif()

# A compiler cache shared by every clone on the machine: paths below the
# clone's root count relative to it, and the build folder is left out of the
# hash (debug information then names the folder of the first build).
find_program(CALDRIX_CCACHE ccache)
if(CALDRIX_CCACHE)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true ${CALDRIX_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# Binaries land in one folder per kind so tools can be run as build/tools/NAME.
function(caldrix_output_directory target kind)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/${kind}")
endfunction()
