/*
 * Runs remdo_main on the command line and returns its status.
 */
#include "remdo/remdo.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return remdo::remdo_main(args, std::cout, std::cerr);
}
