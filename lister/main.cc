/*
 * Returns whatever door::StartDoor gives for RunKimbra as the process's exit status.
 */
#include "door/run.h"
#include "lister/kimbra.h"
#include "lister/lister.h"

int main(int argc, char** argv) { return door::StartDoor(argc, argv, lister::Kimbra{}, lister::RunKimbra); }
