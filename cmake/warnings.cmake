# Warnings for our own targets (not for the libraries we build against).
set(ZN_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion
    -Wformat=2 -Wimplicit-fallthrough)

function(zn_target_warnings target)
  target_compile_options(${target} PRIVATE ${ZN_WARNINGS})
endfunction()
