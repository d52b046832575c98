// The thin layer over the FOSSIL driver (interrupt 14h) and the idle hook
// that gives up the time slice to the multitasker.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/session.h"

namespace door {

uint8_t FossilInit(Session& s);
void FossilSetLine(Session& s, uint16_t baud_rate);
// 8N1 at any speed a host's drop file names: function 00h for the speeds it
// has, else the driver's extended line control, function 1Eh, with the
// speed in BX:CX (high and low word), which sets the nearest speed the
// device has.
void FossilSetSpeed(Session& s, uint32_t bits_per_second);
uint16_t FossilStatus(Session& s);
bool CarrierPresent(Session& s);
bool DataReady(Session& s);
bool OutputEmpty(Session& s);
void FossilSend(Session& s, uint8_t c);
// Hands the driver up to 65535 bytes at once (function 19h); the count it
// took.
uint16_t FossilSendBlock(Session& s, std::string_view bytes);
struct Received {
  uint8_t character;
  bool received;
};
Received FossilReceive(Session& s);
void FossilDeinit(Session& s);
void DesqviewDetect(Session& s);
void IdleHook(Session& s);

// The AL line byte of function 00h for a baud rate (8N1).
uint8_t LineControlFor(uint16_t baud_rate);

}  // namespace door
