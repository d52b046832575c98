/*
 * Fills the session's colour slots with the defaults, then with lines from the colour file if one
 * opens, under its own name first and in the host directory second.
 */
#include "door/colours.h"

#include "door/dos_text.h"
#include "door/host_files.h"
#include "door/text.h"

namespace door {

ColourTable DefaultColours() {
  ColourTable t;
  t.slots = {"\x1b[33;1m", "\x1b[35;1m", "\x1b[32;1m", "\x1b[36;1m", "\x1b[37;1m"};
  return t;
}

void LoadColours(Session& s) {
  s.colours = DefaultColours();
  std::string_view name = s.program.ColourFile();
  DosTextReader file(OpenHostFile(s, name, FileNeed::kOptional));
  if (!file.IsOpen()) {
    file = DosTextReader(OpenHostFile(s, (s.host_directory + name).view(), FileNeed::kOptional));
  }
  if (!file.IsOpen()) return;
  for (Str255& slot : s.colours.slots) {
    Str255 line = file.ReadLine();
    while (TextHead(line, 1) == ";") line = file.ReadLine();
    // The file's lines leave out the ESC. Past the file's end the line is empty, so the slot
    // becomes a bare ESC, not its default.
    slot = Str255("\x1b") + line;
  }
  file.Close();
}

}  // namespace door
