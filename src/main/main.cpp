/*
 * Runs app::main; reaching the end of main returns 0.
 */
#include "src/main/app_main.h"

int main() { korvane::app::main(); }
