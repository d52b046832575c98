/*
 * Talks to the FOSSIL driver by filling a register set and handing it to the session's machine,
 * with the port from the drop data in DX. Carrier, input and output tests each make a fresh status
 * call and look at one bit. DesqviewDetect leaves its answer in the session, and IdleHook, run on
 * every poll of FossilReceive, does nothing unless that flag is set.
 */
#include "door/fossil.h"

#include <algorithm>

#include "door/console.h"

namespace door {
namespace {

platform::Registers Call(Session& s, uint8_t function, uint8_t al = 0) {
  platform::Registers r;
  r.set_ah(function);
  r.set_al(al);
  r.dx = s.drop.FossilPort;
  s.machine.Fossil(r);
  return r;
}

constexpr uint8_t kFlowControl = 0xFB;
constexpr uint32_t kReceivePolls = 55000;

}  // namespace

// A speed not listed gets the byte for 1200.
uint8_t LineControlFor(uint16_t baud_rate) {
  switch (baud_rate) {
    case 300: return 0x43;
    case 600: return 0x63;
    case 1200: return 0x83;
    case 2400: return 0xA3;
    case 4800: return 0xC3;
    case 9600: return 0xE3;
    case 19200: return 0x03;
    default: return 0x83;
  }
}

uint8_t FossilInit(Session& s) {
  platform::Registers r;
  r.set_ah(platform::kFossilInit);
  r.dx = s.drop.FossilPort;
  s.machine.Fossil(r);
  // Without the signature no driver has answered: the result is 0 and flow control is left alone.
  if (r.ax != platform::kFossilSignature) return 0;
  uint8_t revision = r.bh();
  Call(s, platform::kFossilFlowControl, kFlowControl);
  return revision;
}

void FossilSetLine(Session& s, uint16_t baud_rate) { Call(s, platform::kFossilSetLine, LineControlFor(baud_rate)); }

void FossilSetSpeed(Session& s, uint32_t bits_per_second) {
  for (uint16_t rate : {uint16_t{300}, uint16_t{600}, uint16_t{1200}, uint16_t{2400}, uint16_t{4800}, uint16_t{9600},
                        uint16_t{19200}}) {
    // Compared at full width, so 65836 is not mistaken for 300.
    if (bits_per_second == rate) return FossilSetLine(s, rate);
  }
  platform::Registers r;
  r.set_ah(platform::kFossilExtendedLineControl);
  // 115200 is 1C200h: BX gets 1 and CX gets C200h.
  r.bx = static_cast<uint16_t>(bits_per_second >> 16);
  r.cx = static_cast<uint16_t>(bits_per_second & 0xFFFF);
  r.dx = s.drop.FossilPort;
  s.machine.Fossil(r);
}

uint16_t FossilStatus(Session& s) { return Call(s, platform::kFossilStatus).ax; }

bool CarrierPresent(Session& s) { return (FossilStatus(s) & platform::kStatusCarrier) != 0; }
bool DataReady(Session& s) { return (FossilStatus(s) & platform::kStatusDataReady) != 0; }
bool OutputEmpty(Session& s) { return (FossilStatus(s) & platform::kStatusOutputEmpty) != 0; }

void FossilSend(Session& s, uint8_t c) {
  if (!CarrierPresent(s)) CarrierLostExit(s);
  Call(s, platform::kFossilTransmit, c);
}

uint16_t FossilSendBlock(Session& s, std::string_view bytes) {
  platform::Registers r;
  r.set_ah(platform::kFossilBlockWrite);
  // Capped before the cast, which would turn 65536 into 0. The caller must send on whatever the
  // returned count leaves over.
  r.cx = static_cast<uint16_t>(std::min<size_t>(bytes.size(), 0xFFFF));
  r.dx = s.drop.FossilPort;
  r.es_di = reinterpret_cast<const uint8_t*>(bytes.data());
  s.machine.Fossil(r);
  return r.ax;
}

Received FossilReceive(Session& s) {
  uint32_t polls = 0;
  bool ready = false;
  // Polls at least once and at most kReceivePolls times, idling before each look.
  do {
    IdleHook(s);
    ++polls;
    ready = DataReady(s);
  } while (!ready && polls < kReceivePolls);
  // The flag tells a timeout from a received zero byte.
  if (!ready) return {0, false};
  return {Call(s, platform::kFossilReceive).al(), true};
}

void FossilDeinit(Session& s) { Call(s, platform::kFossilDeinit); }

void DesqviewDetect(Session& s) {
  platform::Registers r;
  r.ax = platform::kMultitaskerDetect;
  r.cx = platform::kMultitaskerDetectCx;
  r.dx = platform::kMultitaskerDetectDx;
  s.machine.MultitaskerDetect(r);
  s.desqview_present = r.al() != platform::kNoMultitasker;
}

void IdleHook(Session& s) {
  if (!s.desqview_present) return;
  // The slice is given up from the multitasker's own stack.
  for (uint16_t ax :
       {platform::kMultitaskerBeginCall, platform::kMultitaskerGiveUpSlice, platform::kMultitaskerEndCall}) {
    platform::Registers r;
    r.ax = ax;
    s.machine.Multitasker(r);
  }
}

}  // namespace door
