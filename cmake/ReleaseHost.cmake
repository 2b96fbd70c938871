# CALDRIX_RELEASE_HOST is empty, or a host name or IPv4 address with an
# optional ":port" (1-65535): the update check compares downloads with it as
# such, so any other value is refused here rather than failing every check.
# Also runs on its own: cmake -DCALDRIX_RELEASE_HOST=value -P ReleaseHost.cmake
if(NOT "${CALDRIX_RELEASE_HOST}" STREQUAL "")
    set(label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
    if(NOT CALDRIX_RELEASE_HOST MATCHES "^${label}(\\.${label})*(:([0-9]+))?$")
        message(FATAL_ERROR "CALDRIX_RELEASE_HOST must be a host name with an optional :port, not \"${CALDRIX_RELEASE_HOST}\"")
    endif()
    set(port "${CMAKE_MATCH_5}") # the digits after ":"
    if(NOT port STREQUAL "")
        string(REGEX REPLACE "^0+" "" port "${port}")
        string(LENGTH "${port}" digits)
        if(digits EQUAL 0 OR digits GREATER 5 OR port GREATER 65535)
            message(FATAL_ERROR "CALDRIX_RELEASE_HOST has a port outside 1-65535: \"${CALDRIX_RELEASE_HOST}\"")
        endif()
    endif()
endif()
