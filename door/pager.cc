/*
 * Compares lines shown with the user's screen length, and asks a one-key question that blocks
 * until answered.
 */
#include "door/pager.h"

#include "door/console.h"
#include "platform/ascii.h"

namespace door {
namespace {

constexpr char kContinuePrompt[] = "Continue? [Y/n]:";
// sizeof counts the closing NUL, so 17 - 1 gives the 16 characters to erase.
constexpr int kContinuePromptWidth = sizeof kContinuePrompt - 1;
constexpr uint8_t kEnter = '\r';

}  // namespace

bool PageFull(const Session& s, int32_t lines_shown) {
  return s.user.ScreenLength >= 2 && lines_shown >= s.user.ScreenLength;
}

bool AskContinue(Session& s) {
  Print(s, kContinuePrompt);
  uint8_t key = 0;
  while (key != kEnter && key != 'Y' && key != 'N') key = platform::AsciiUpper(WaitKey(s));
  EraseCharacters(s, kContinuePromptWidth);
  return key != 'N';
}

}  // namespace door
