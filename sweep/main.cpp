#include "commands/cli.h"

int main(int argc, char* argv[]) { return sweep::SweepMain(argc, argv); }
