#include "door/run.h"
#include "lister/lister.h"
#include "platform/posix_machine.h"

int main(int argc, char** argv) {
  platform::PosixMachine machine({std::vector<std::string>(argv, argv + argc), {}, {}, {}});
  return door::RunDoor(machine, door::Program::kKimbra, lister::RunKimbra);
}
