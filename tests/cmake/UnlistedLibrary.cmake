# Run with cmake -P: a library that is in no layer must be refused, whatever it depends on.
include(${ULVO_CMAKE_DIR}/UlvoLayers.cmake)
ulvo_check_layer(ulvo_somewhere_new ulvo_base)
message(FATAL_ERROR "a library in no layer was let through")
