/*
 * Drives the FOSSIL serial port routines against a simulated machine and checks the register
 * values it records, in the order of the calls. The fixture's session is a remote one on port 2,
 * the number expected in DX. Recorded calls add up within a test, so a test clears them before it
 * inspects a second round.
 */
#include "door/fossil.h"

#include <gtest/gtest.h>

#include "door/console.h"
#include "platform/posix/posix_file_system.h"
#include "platform/sim/sim_machine.h"
#include "tests/str255_printing.h"
#include "tests/test_program.h"

namespace door {
namespace {

struct FossilTest : ::testing::Test {
  FossilTest() : machine(host, "/"), s(machine, program) {
    s.drop.SessionMode = SessionMode::kRemote;
    s.drop.FossilPort = 2;
  }
  // The order of these members matters: the machine is built from `host`, and the session from the
  // machine and `program`.
  platform::PosixFileSystem host;
  platform::SimMachine machine;
  testing_support::TestProgram program;
  Session s;
};

TEST_F(FossilTest, InitAnswersAndFlowControl) {
  EXPECT_EQ(FossilInit(s), 5);
  ASSERT_EQ(machine.fossil_calls.size(), 2u);
  EXPECT_EQ(machine.fossil_calls[0].in.ax, 0x0400);
  EXPECT_EQ(machine.fossil_calls[0].in.dx, 2);
  EXPECT_EQ(machine.fossil_calls[1].in.ax, 0x0FFB);
  EXPECT_EQ(machine.fossil_calls[1].in.dx, 2);
}

TEST_F(FossilTest, NoDriverMeansNoFlowControlCall) {
  machine.fossil_installed = false;
  EXPECT_EQ(FossilInit(s), 0);
  EXPECT_EQ(machine.fossil_calls.size(), 1u);
}

TEST_F(FossilTest, RevisionZeroStillSwitchesFlowControl) {
  machine.fossil_revision = 0;
  EXPECT_EQ(FossilInit(s), 0);
  EXPECT_EQ(machine.fossil_calls.size(), 2u);
}

TEST_F(FossilTest, LineControlTable) {
  struct Case {
    uint16_t baud;
    // The top three bits follow the speed over a constant 0x03. 14400 and 0 have no code of their
    // own and get 0x83, the one for 1200.
    uint8_t al;
  } cases[] = {{300, 0x43},  {600, 0x63},   {1200, 0x83},  {2400, 0xA3}, {4800, 0xC3},
               {9600, 0xE3}, {19200, 0x03}, {14400, 0x83}, {0, 0x83}};
  for (const auto& c : cases) {
    machine.fossil_calls.clear();
    FossilSetLine(s, c.baud);
    ASSERT_EQ(machine.fossil_calls.size(), 1u);
    EXPECT_EQ(machine.fossil_calls[0].in.ax, 0x0000 | c.al) << c.baud;
  }
}

TEST_F(FossilTest, SendTestsCarrierFirstAndNeverSendsWithoutIt) {
  FossilSend(s, 'A');
  ASSERT_EQ(machine.fossil_calls.size(), 2u);
  EXPECT_EQ(machine.fossil_calls[0].in.ah(), 0x03);
  EXPECT_EQ(machine.fossil_calls[1].in.ax, 0x0141);
  // One character is already sent, so the carrier is gone before 'B' is tried.
  machine.carrier_drop_after_sent = 1;
  machine.fossil_calls.clear();
  EXPECT_THROW(FossilSend(s, 'B'), SessionEnd);
  for (const auto& c : machine.fossil_calls) EXPECT_NE(c.in.ah(), 0x01);
  EXPECT_EQ(machine.sent, "A");
}

TEST_F(FossilTest, ReceiveGivesUpAfterItsPollCount) {
  s.desqview_present = true;
  Received r = FossilReceive(s);
  EXPECT_FALSE(r.received);
  EXPECT_EQ(r.character, 0);
  // One idle makes three multitasker calls (see the last test), so 165000 calls mean 55000 polls.
  EXPECT_EQ(machine.multitasker_calls.size(), 3u * 55000);
  machine.TypeRemote("x");
  machine.fossil_calls.clear();
  r = FossilReceive(s);
  EXPECT_TRUE(r.received);
  EXPECT_EQ(r.character, 'x');
  EXPECT_EQ(machine.fossil_calls.back().in.ah(), 0x02);
}

TEST_F(FossilTest, IdleHookFollowsTheMultitasker) {
  machine.multitasker_present = false;
  DesqviewDetect(s);
  IdleHook(s);
  EXPECT_TRUE(machine.multitasker_calls.empty());
  machine.multitasker_present = true;
  DesqviewDetect(s);
  IdleHook(s);
  EXPECT_EQ(machine.multitasker_calls, (std::vector<uint16_t>{0x101A, 0x1000, 0x1025}));
}

}  // namespace
}  // namespace door
