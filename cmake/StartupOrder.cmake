# The program's start-up code laid out together. Start-up runs a few hundred functions spread over
# the whole executable; the kernel maps file pages around each one it touches (64 KiB at a
# time), so scattered they make nearly all of the program's code resident before the first
# window shows. Each function gets a section of its own (-ffunction-sections) and lld places the
# ones listed in src/startup.order first, in that order; the rest follow as before, unused code
# is dropped (--gc-sections). scripts/startup-order.py writes the list from a run of the program;
# a function missing from it only costs the page it lies on, a name that no longer exists is
# passed over.
#
# Needs lld; without it (or in a sanitizer build) the program links as it always did.
option(PELLOW_STARTUP_ORDER "Lay the program's start-up code out together (needs lld)" ON)
set(PELLOW_STARTUP_ORDER_FILE ${CMAKE_SOURCE_DIR}/src/startup.order)
set(pellow_startup_order OFF)
if(PELLOW_STARTUP_ORDER AND NOT PELLOW_SANITIZE)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" PELLOW_HAVE_LLD)
  if(PELLOW_HAVE_LLD)
    set(pellow_startup_order ON)
    add_compile_options(-ffunction-sections -fdata-sections)
  endif()
endif()

# Links the target with its start-up functions first (when lld is there).
function(pellow_order_startup target)
  if(NOT pellow_startup_order)
    return()
  endif()
  target_link_options(${target} PRIVATE -fuse-ld=lld -Wl,--gc-sections
                      -Wl,--symbol-ordering-file=${PELLOW_STARTUP_ORDER_FILE}
                      -Wl,--no-warn-symbol-ordering)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PELLOW_STARTUP_ORDER_FILE})
endfunction()
