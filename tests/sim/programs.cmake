# Programs of the simulated reader (files ending in _main.cpp).
if(TARGET zynsim)
  add_executable(zynreader-sim ${CMAKE_CURRENT_SOURCE_DIR}/zynreader_sim_main.cpp)
  target_link_libraries(zynreader-sim PRIVATE zynsim)
endif()
