/*
 * Hands the command line to VindraMain and returns its result.
 */
#include "startup.h"

int main(int argc, char **argv) { return VindraMain(argc, argv); }
