# Values an installation chooses. They reach the code only through the
# generated VelmoraSettings.h, so the program, the shipped password store and
# the user guide are always made from the same values.
set(VELMORA_CIPHER_START_KEY  "48350" CACHE STRING "Password cipher: start key (0-65535)")
set(VELMORA_CIPHER_MULTIPLIER "52845" CACHE STRING "Password cipher: multiplier (0-65535)")
set(VELMORA_CIPHER_ADDEND     "22719" CACHE STRING "Password cipher: addend (0-65535)")
set(VELMORA_INITIAL_PASSWORD  "VELMORA" CACHE STRING "Access password written into the shipped password store")
set(VELMORA_MAKER_NAME        "Velmora Software" CACHE STRING "Maker's name shown in the credits window")
set(VELMORA_MAKER_EMAIL       "info@velmora-software.it" CACHE STRING "Maker's contact e-mail address")
set(VELMORA_MAKER_WEBSITE     "www.velmora-software.it" CACHE STRING "Maker's web-site host name (opened as https)")

foreach(_v START_KEY MULTIPLIER ADDEND)
  if(NOT VELMORA_CIPHER_${_v} MATCHES "^[0-9]+$" OR VELMORA_CIPHER_${_v} GREATER 65535)
    message(FATAL_ERROR "VELMORA_CIPHER_${_v} must be a whole number from 0 to 65535")
  endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/VelmoraSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/VelmoraSettings.h @ONLY)
