/*
 * Hands the command line to runTracker and returns its exit code.
 */
#include "tracker/driver.h"

int main(int argc, char** argv) { return tracker::runTracker(argc, argv); }
