# Build settings: the values the accessory's firmware expects. Change them here or
# with -D on the cmake command line; they reach the code through build_settings.h.

set(NEROVA_FLASH_KEY_1 "0xA5" CACHE STRING "First flash key byte sent before erasing or writing")
set(NEROVA_FLASH_KEY_2 "0xF1" CACHE STRING "Second flash key byte sent before erasing or writing")
set(NEROVA_VALIDATION_SIGNATURE "0xA55A" CACHE STRING "16-bit validation signature that seals a programmed flash")
set(NEROVA_ENTER_BOOTLOADER_HEADER "0x4E,0x56,0x52,0x42,0x4C,0x01" CACHE STRING
    "Six header bytes of the enter-bootloader packet, comma separated")
set(NEROVA_ENTER_BOOTLOADER_PHRASE "ENTER BOOTLOADER" CACHE STRING
    "Sixteen ASCII characters that follow the header in the enter-bootloader packet")
set(NEROVA_USB_VENDOR_ID "0x10C4" CACHE STRING "USB vendor id of the accessory")
set(NEROVA_USB_PRODUCT_ID "0xEA61" CACHE STRING "USB product id of the accessory")

string(LENGTH "${NEROVA_ENTER_BOOTLOADER_PHRASE}" _phrase_length)
if(NOT _phrase_length EQUAL 16)
  message(FATAL_ERROR "NEROVA_ENTER_BOOTLOADER_PHRASE must be exactly 16 characters")
endif()
string(REPLACE "," ";" _header_bytes "${NEROVA_ENTER_BOOTLOADER_HEADER}")
list(LENGTH _header_bytes _header_length)
if(NOT _header_length EQUAL 6)
  message(FATAL_ERROR "NEROVA_ENTER_BOOTLOADER_HEADER must list exactly 6 bytes")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
add_library(build_settings INTERFACE)
target_include_directories(build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
