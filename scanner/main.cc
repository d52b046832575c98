#include "door/run.h"
#include "scanner/scanner.h"

int main(int argc, char** argv) { return door::StartDoor(argc, argv, door::Program::kTolvex, scanner::RunTolvex); }
