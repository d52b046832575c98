#include "door/run.h"
#include "platform/posix_machine.h"
#include "scanner/scanner.h"

int main(int argc, char** argv) {
  platform::PosixMachine machine({std::vector<std::string>(argv, argv + argc), {}, {}, {}});
  return door::RunDoor(machine, door::Program::kTolvex, scanner::RunTolvex);
}
