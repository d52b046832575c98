/*
 * Starts the scanner and returns the door's result as exit code.
 */
#include "door/run.h"
#include "scanner/scanner.h"
#include "scanner/tolvex.h"

int main(int argc, char** argv) { return door::StartDoor(argc, argv, scanner::Tolvex{}, scanner::RunTolvex); }
