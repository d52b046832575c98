#include "door/run.h"
#include "platform/posix_machine.h"
#include "scanner/scanner.h"

int main(int argc, char** argv) {
  platform::PosixMachine machine(argc, argv);
  return door::RunDoor(machine, door::Program::kTolvex, scanner::RunTolvex);
}
