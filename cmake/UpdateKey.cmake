# The Ed25519 public key update archives are signed with, for BuildInfo.h:
# CALDRIX_UPDATE_PUBLIC_KEY_PEM is the key as PEM, or empty for none.
#
# The key comes from a file (CALDRIX_UPDATE_PUBLIC_KEY_FILE, the PEM that
# `openssl pkey -pubout` writes), read at every configure and tracked, so an
# edit of it configures again; or from CALDRIX_UPDATE_PUBLIC_KEY in a form
# without line breaks (the PEM's middle line). A cache entry keeps only the
# first line of a value, so a PEM given there would be half a key at the next
# configure. A key that is not an Ed25519 public key stops the configure.
set(CALDRIX_UPDATE_PUBLIC_KEY_FILE "" CACHE FILEPATH "File holding the Ed25519 public key (PEM) of update archives; empty for none")
set(CALDRIX_UPDATE_PUBLIC_KEY "" CACHE STRING "Ed25519 public key of update archives without line breaks (the PEM's middle line); empty for none")

set(CALDRIX_UPDATE_PUBLIC_KEY_PEM "")
if(NOT CALDRIX_UPDATE_PUBLIC_KEY_FILE STREQUAL "" AND NOT CALDRIX_UPDATE_PUBLIC_KEY STREQUAL "")
    message(FATAL_ERROR "Set CALDRIX_UPDATE_PUBLIC_KEY_FILE or CALDRIX_UPDATE_PUBLIC_KEY, not both.")
endif()
if(NOT CALDRIX_UPDATE_PUBLIC_KEY_FILE STREQUAL "")
    get_filename_component(_caldrix_key_file "${CALDRIX_UPDATE_PUBLIC_KEY_FILE}" ABSOLUTE)
    if(NOT EXISTS "${_caldrix_key_file}" OR IS_DIRECTORY "${_caldrix_key_file}")
        message(FATAL_ERROR "CALDRIX_UPDATE_PUBLIC_KEY_FILE: no file ${_caldrix_key_file}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_caldrix_key_file}")
    file(READ "${_caldrix_key_file}" _caldrix_key LIMIT 4096)
    set(_caldrix_key_source "CALDRIX_UPDATE_PUBLIC_KEY_FILE (${_caldrix_key_file})")
    # The PEM's armour lines; what remains is its base64 body.
    string(REPLACE "-----BEGIN PUBLIC KEY-----" "" _caldrix_key "${_caldrix_key}")
    string(REPLACE "-----END PUBLIC KEY-----" "" _caldrix_key "${_caldrix_key}")
    string(REGEX REPLACE "[ \t\r\n]" "" _caldrix_key "${_caldrix_key}")
elseif(NOT CALDRIX_UPDATE_PUBLIC_KEY STREQUAL "")
    if(CALDRIX_UPDATE_PUBLIC_KEY MATCHES "\n")
        message(FATAL_ERROR "CALDRIX_UPDATE_PUBLIC_KEY holds a line break, and a cache entry keeps only its first line: "
                            "give the PEM file as CALDRIX_UPDATE_PUBLIC_KEY_FILE, or only its middle line here.")
    endif()
    set(_caldrix_key "${CALDRIX_UPDATE_PUBLIC_KEY}")
    set(_caldrix_key_source "CALDRIX_UPDATE_PUBLIC_KEY")
endif()
if(DEFINED _caldrix_key_source)
    # The DER of every Ed25519 public key starts with the same 12 bytes (16
    # base64 characters); its 32 key bytes follow, 44 bytes in all.
    string(LENGTH "${_caldrix_key}" _caldrix_key_length)
    if(NOT _caldrix_key_length EQUAL 60 OR NOT _caldrix_key MATCHES "^MCowBQYDK2VwAyEA[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
        message(FATAL_ERROR "${_caldrix_key_source} is not an Ed25519 public key (PEM, as `openssl pkey -pubout` writes it).")
    endif()
    set(CALDRIX_UPDATE_PUBLIC_KEY_PEM "-----BEGIN PUBLIC KEY-----\n${_caldrix_key}\n-----END PUBLIC KEY-----\n")
endif()
unset(_caldrix_key)
unset(_caldrix_key_length)
unset(_caldrix_key_file)
unset(_caldrix_key_source)
