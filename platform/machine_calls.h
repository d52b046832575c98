// The numbers of the machine's calls, for the runtime that makes them and
// the drivers that answer them alike: the FOSSIL functions (interrupt 14h,
// the function in AH, the port in DX) and the multitasker's calls (AX).
#pragma once

#include <cstdint>

namespace platform {

// Interrupt 14h, the FOSSIL driver.
inline constexpr uint8_t kFossilSetLine = 0x00;              // AL: the speed and 8N1; answers the status in AX
inline constexpr uint8_t kFossilTransmit = 0x01;             // sends the byte in AL; answers the status in AX
inline constexpr uint8_t kFossilReceive = 0x02;              // waits for a byte and answers it in AL
inline constexpr uint8_t kFossilStatus = 0x03;               // answers the status word in AX
inline constexpr uint8_t kFossilInit = 0x04;                 // opens the port: AX the signature, BH the revision
inline constexpr uint8_t kFossilDeinit = 0x05;               // releases the port; the call stays up
inline constexpr uint8_t kFossilFlowControl = 0x0F;          // AL: the kinds of flow control to use
inline constexpr uint8_t kFossilBlockWrite = 0x19;           // hands over CX bytes at ES:DI; AX the count taken
inline constexpr uint8_t kFossilExtendedLineControl = 0x1E;  // 8N1 at the speed in BX:CX
// The driver's information, the last function of the basic set: the
// highest function that a driver of only that set names in BL at its init.
inline constexpr uint8_t kFossilDriverInfo = 0x1B;

// AX of a receive that got no byte.
inline constexpr uint16_t kFossilReceiveTimedOut = 0x8000;
// AX of a function the driver does not have.
inline constexpr uint16_t kFossilNoSuchFunction = 0xFFFF;

// Interrupt 21h: the multitasker's presence test, with "DESQ" in CX:DX; it
// answers AL = 0FFh where no multitasker runs.
inline constexpr uint16_t kMultitaskerDetect = 0x2B01;
inline constexpr uint16_t kMultitaskerDetectCx = 0x4445;  // "DE"
inline constexpr uint16_t kMultitaskerDetectDx = 0x5351;  // "SQ"
inline constexpr uint8_t kNoMultitasker = 0xFF;

// Interrupt 15h, the multitasker's calls.
inline constexpr uint16_t kMultitaskerBeginCall = 0x101A;    // onto the multitasker's stack before a call
inline constexpr uint16_t kMultitaskerGiveUpSlice = 0x1000;  // the rest of this time slice to others
inline constexpr uint16_t kMultitaskerEndCall = 0x1025;      // back onto the program's stack after it

}  // namespace platform
