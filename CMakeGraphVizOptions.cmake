# What `cmake --graphviz` draws (d2xx/README.md shows it): the programs, the
# core, the seams, the back ends and the platforms; not the tests, tools,
# benchmarks and fuzzers, nor system libraries.
set(GRAPHVIZ_GRAPH_NAME "xbee-console")
set(GRAPHVIZ_IGNORE_TARGETS "_tests$;^test_support$;^linux_fakes$;^linux_console_run$;^hardening_transcript$;^contract_check$;_contract_;^xbee-sim-pty$;^xbee-console-sim-tapped$;^core_bench$;^xbee-bench;^fuzz;^GTest;^benchmark;^winmm$")
set(GRAPHVIZ_EXTERNAL_LIBS OFF)
set(GRAPHVIZ_GENERATE_PER_TARGET OFF)
set(GRAPHVIZ_GENERATE_DEPENDERS OFF)
