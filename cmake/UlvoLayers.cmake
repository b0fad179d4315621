# The libraries from the bottom layer up. A library may depend only on libraries listed before it,
# so no dependency (and, with each library's own include root, no include) runs upwards and no two
# libraries need each other. ulvo_add_library checks every call against this list: a new library
# is added here, above everything it uses and below everything that uses it.
set(ULVO_LAYERS
    # platform: our stand-ins for the platform's interfaces, and the styled-text renderer
    ulvo_platform_text
    ulvo_platform_encoding
    ulvo_platform_theme
    ulvo_platform_crypto
    ulvo_platform_aws
    ulvo_platform_keychain
    ulvo_platform_js
    ulvo_platform_posix
    ulvo_platform_markdown
    ulvo_platform_webview
    ulvo_platform_webview_ui
    ulvo_search
    # base: ids, results, errors, atomic and private files
    ulvo_base
    ulvo_json_formatter
    # records: the values nodes pass
    ulvo_records
    # graph: nodes, kinds, ports, links, properties, project, order, runner
    ulvo_graph
    # model and run subsystems over the graph
    ulvo_documents
    ulvo_transfer
    ulvo_highlight_shared
    ulvo_highlighter_service
    ulvo_helpers
    # editors, panels, views
    ulvo_editor
    ulvo_editor_ui
    ulvo_panels
    ulvo_documents_ui
    ulvo_transfer_ui
    ulvo_output_viewer
    ulvo_output_docs
    ulvo_canvas
    # node families
    ulvo_nodes_transform
    ulvo_nodes_data
    ulvo_nodes_request
    ulvo_nodes_request_ui
    ulvo_nodes_live
    ulvo_nodes_data_ui
    ulvo_nodes_transform_ui
    ulvo_nodes_live_ui
    ulvo_picker
    # the application shell
    ulvo_app)

# Fails the configuration when `name` is not in ULVO_LAYERS or depends on a library of ours that
# is not below it.
function(ulvo_check_layer name)
  list(FIND ULVO_LAYERS ${name} own)
  if(own EQUAL -1)
    message(FATAL_ERROR "${name} is in no layer: add it to ULVO_LAYERS in cmake/UlvoLayers.cmake")
  endif()
  foreach(dep IN LISTS ARGN)
    if(NOT dep MATCHES "^ulvo_")
      continue()
    endif()
    list(FIND ULVO_LAYERS ${dep} below)
    if(below EQUAL -1 OR below GREATER_EQUAL own)
      message(FATAL_ERROR "${name} depends on ${dep}, which is not in a layer below it "
                          "(cmake/UlvoLayers.cmake)")
    endif()
  endforeach()
endfunction()
