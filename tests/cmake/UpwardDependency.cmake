# Run with cmake -P: a records library that depends on the graph above it must be refused.
include(${ULVO_CMAKE_DIR}/UlvoLayers.cmake)
ulvo_check_layer(ulvo_base)
ulvo_check_layer(ulvo_graph ulvo_records ulvo_base Qt6::Core)
ulvo_check_layer(ulvo_records ulvo_base ulvo_graph)
message(FATAL_ERROR "an upward dependency was let through")
