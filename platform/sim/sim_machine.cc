/*
 * Plays a session against a virtual clock that this code moves only through Advance, so waiting
 * costs no real time. Local and remote bytes sit in two queues, each stamped with the time it
 * falls due; blocking reads and time slices move the clock towards the next stamp, and Carrier
 * judges the line from the clock and the count of sent bytes. The queues are looked at from the
 * front only, so bytes must be scripted in time order: an early one behind a later one waits for
 * it.
 */
#include "platform/sim/sim_machine.h"

namespace platform {

// The lookup captures this and reads env as it stands at each call; disk and env are declared
// before files_, so both exist when it is built.
SimMachine::SimMachine(const InMemory& in_memory)
    : files_(
          disk, [this](std::string_view name) -> std::optional<std::string> { return Environment(name); },
          in_memory.host_cwd) {
  disk.AddDirectory(in_memory.host_cwd);
}

SimMachine::SimMachine() : SimMachine(InMemory{}) {}

SimMachine::SimMachine(HostFileSystem& host, std::string host_cwd)
    : files_(
          host, [this](std::string_view name) -> std::optional<std::string> { return Environment(name); },
          std::move(host_cwd)) {}

void SimMachine::TypeLocal(std::string_view keys, uint64_t at_ms) {
  for (char c : keys) local_.push_back({at_ms, static_cast<uint8_t>(c)});
}

void SimMachine::TypeRemote(std::string_view bytes, uint64_t at_ms) {
  for (char c : bytes) remote_.push_back({at_ms, static_cast<uint8_t>(c)});
}

bool SimMachine::KeyPressed() {
  if (!local_.empty() && local_.front().at_ms <= now_ms) return true;
  // A door that polls without giving up its time slice still lets time
  // pass, so that no simulated wait spins for ever.
  if (++idle_polls_ >= 1000) Advance(1);
  // False even when the tick above has just made a key due; the next poll finds it.
  return false;
}

uint8_t SimMachine::ReadKey() {
  while (!KeyPressed()) {
    if (local_.empty()) throw SimulationStalled("local key read with no key scripted");
    // The front key was later than the clock when KeyPressed looked, and its tick adds at most 1
    // ms, so the difference cannot wrap below zero.
    Advance(local_.front().at_ms - now_ms);
  }
  uint8_t b = local_.front().byte;
  local_.pop_front();
  return b;
}

bool SimMachine::LocalSessionLost() { return Terminated() || (local_input_ends && local_.empty()); }

void SimMachine::Advance(uint64_t ms) {
  idle_polls_ = 0;
  now_ms += ms;
  if (now_ms > stall_limit_ms) throw SimulationStalled("the session waited past the stall limit");
}

void SimMachine::Delay(unsigned milliseconds) {
  // Recorded before the clock moves, so a delay that runs into the stall limit still shows in both
  // lists.
  delays.push_back(milliseconds);
  delay_marks.emplace_back(screen.size(), sent.size());
  Advance(milliseconds);
}

std::optional<std::string> SimMachine::Environment(std::string_view name) {
  auto it = env.find(std::string(name));
  if (it == env.end()) return std::nullopt;
  return it->second;
}

std::string SimMachine::Argument(int index) {
  if (index < 0 || static_cast<size_t>(index) >= args.size()) return "";
  return args[static_cast<size_t>(index)];
}

bool SimMachine::Carrier() const {
  // As the POSIX driver does, a terminating signal drops the line.
  if (signal_at_ms && now_ms >= *signal_at_ms) return false;
  if (carrier_drop_after_sent && sent.size() >= *carrier_drop_after_sent) return false;
  if (carrier_drop_at_ms && now_ms >= *carrier_drop_at_ms) return false;
  return true;
}

bool SimMachine::RemoteReady() const { return !remote_.empty() && remote_.front().at_ms <= now_ms; }

void SimMachine::Fossil(Registers& r) {
  FossilCall call{r, {}, {}};
  auto status = [&]() -> uint16_t {
    uint16_t s = kStatusAlwaysSet | kStatusRoomToSend | kStatusOutputEmpty;
    if (Carrier()) s |= kStatusCarrier;
    if (RemoteReady()) s |= kStatusDataReady;
    return s;
  };
  switch (r.ah()) {
    case kFossilSetLine:
    case kFossilStatus: r.ax = status(); break;
    case kFossilTransmit:
      if (Carrier()) sent.push_back(static_cast<char>(r.al()));
      r.ax = status();
      break;
    case kFossilBlockWrite: {
      // The carrier is asked again before each byte: with a drop after 10 bytes, 8 sent and CX 5,
      // AX comes back as 2, while the block recorded below holds all 5.
      uint16_t taken = 0;
      while (taken < r.cx && Carrier()) sent.push_back(static_cast<char>(r.es_di[taken++]));
      call.block.assign(reinterpret_cast<const char*>(r.es_di), r.cx);
      r.ax = taken;
      break;
    }
    case kFossilReceive:
      while (!RemoteReady()) {
        if (remote_.empty() || !Carrier()) {
          // The break leaves only the wait; RemoteReady is still false after it, so the time-out
          // in AX stands.
          r.ax = kFossilReceiveTimedOut;
          break;
        }
        Advance(remote_.front().at_ms - now_ms);
      }
      if (RemoteReady()) {
        r.ax = remote_.front().byte;
        remote_.pop_front();
      }
      break;
    case kFossilInit:
      if (fossil_installed) {
        port_open_ = true;
        r.ax = kFossilSignature;
        r.set_bh(fossil_revision);
        r.set_bl(kFossilDriverInfo);
      } else {
        r.ax = 0;
      }
      break;
    case kFossilDeinit: port_open_ = false; break;
    default: break;
  }
  call.out = r;
  fossil_calls.push_back(call);
}

void SimMachine::MultitaskerDetect(Registers& r) {
  if (r.ax == kMultitaskerDetect) r.set_al(multitasker_present ? 0 : kNoMultitasker);
}

void SimMachine::Multitasker(Registers& r) {
  multitasker_calls.push_back(r.ax);
  if (r.ax != kMultitaskerGiveUpSlice) return;
  // A time slice: the clock moves on to the next scripted event, or by a
  // slice when nothing is scripted.
  uint64_t next = now_ms + 10;
  // Bytes already due are passed over, so an unread one cannot stop the clock. At 100 ms, a key
  // due at 104 gives an advance of 4 ms, one due at 250 the full 10.
  auto earliest = [&](const std::deque<Timed>& q) {
    if (!q.empty() && q.front().at_ms > now_ms && q.front().at_ms < next) next = q.front().at_ms;
  };
  earliest(local_);
  earliest(remote_);
  Advance(next - now_ms);
}

}  // namespace platform
