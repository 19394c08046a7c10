# A test that cannot run on this machine: it fails and names what scripts/setup would install.
message(FATAL_ERROR "this test needs ${MISSING}, which this machine lacks: run scripts/setup")
