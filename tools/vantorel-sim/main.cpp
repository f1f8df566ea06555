/*
 * Hands the command line to runMain, printing to standard output and error.
 */
#include <iostream>

#include "tools/vantorel-sim/runner.h"

int main(int argc, char** argv) { return vantorel::sim::runMain(argc, argv, std::cout, std::cerr); }
