#!/usr/bin/python3
"""tools/screenshots on the real doors: each named moment's screen holds what
the caller must see there (the prompts, the stars, <OFFLINE>, the page that
the backscroll brings back), and each picture is that 80x25 screen painted in
the ANSI colours.

    screenshots_test.py BUILD_DIR
"""

import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

TOP = pathlib.Path(__file__).resolve().parent.parent
BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else TOP / "build").resolve()
BRIGHT_YELLOW = (255, 255, 85)  # colour slot 1 of the sample, ESC [33;1m: the file names
NAMES = ["scan-window", "tolvex-page", "kimbra-page", "kimbra-backscroll"]


class Screenshots(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(dir=BUILD, prefix="screenshots-test-")
        out = pathlib.Path(cls.work.name)
        run = subprocess.run([str(TOP / "tools" / "screenshots"), "--build", str(BUILD), "--out", str(out)],
                             capture_output=True, text=True, timeout=120)
        if run.returncode != 0:
            raise AssertionError(f"tools/screenshots failed ({run.returncode}):\n{run.stderr}")
        cls.rows = {}
        cls.images = {}
        for name in NAMES:
            rows = (out / f"{name}.txt").read_text().split("\n")[:-1]
            cls.rows[name] = rows
            cls.images[name] = Image.open(out / f"{name}.png").convert("RGB")

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_every_screen_is_80_by_25(self):
        sizes = set()
        for name in NAMES:
            self.assertEqual(len(self.rows[name]), 25, name)
            self.assertTrue(all(len(row) <= 80 for row in self.rows[name]), name)
            sizes.add(self.images[name].size)
        self.assertEqual(len(sizes), 1, sizes)
        width, height = sizes.pop()
        self.assertGreater(width, height)

    def test_scan_window(self):
        shown = [row for row in self.rows["scan-window"] if row]
        self.assertEqual(shown, ["Scan how many days back? (Enter = 7 days):"])

    def test_tolvex_page(self):
        rows = self.rows["tolvex-page"]
        self.assertEqual(rows[0], "Area: 1   General Uploads")
        self.assertIn("Area: 4   Programming", rows)
        self.assertEqual(rows[23], "Continue? [Y/n]:")
        self.assertEqual(rows[24], "")
        listed = [row.split()[0] for row in rows[:23] if row and not row.startswith((" ", "Area: "))]
        # New files only, with no star (every file tolvex lists is new), and
        # nothing that is missing or old.
        self.assertEqual(listed[:4], ["DEMO.ZIP", "QEDIT30.ZIP", "read.me", "BIGDISK.ARJ"])
        self.assertFalse(any("*" in row or "<OFFLINE>" in row or "OLDNEWS.TXT" in row for row in rows))

    def test_kimbra_page_has_stars_and_offline(self):
        rows = self.rows["kimbra-page"]
        self.assertEqual(rows[0], " Recent uploads - thank you for your support!")
        for name in ["DEMO.ZIP", "QEDIT30.ZIP", "read.me", "BIGDISK.ARJ"]:
            self.assertTrue(any(re.match(re.escape(name) + r" +\d+ +\d+-[A-Z][a-z]{2}-\d\d\* ", row) for row in rows),
                            name)
        self.assertTrue(any(re.match(r"OLDNEWS\.TXT +\d+ +\d+-[A-Z][a-z]{2}-\d\d  Last", row) for row in rows))
        self.assertIn(" GONE.ZIP         <OFFLINE>      This file went missing", rows)
        self.assertIn("Press [ANY] key to continue:", rows)

    def test_kimbra_backscroll_page(self):
        rows = self.rows["kimbra-backscroll"]
        # The listing had scrolled, its prompt on the last row; the page
        # goes 23 rows up from there and the prompt comes back below it.
        self.assertEqual(rows[24], "<C>ontinue (default)   <S>top   <B>ackscroll :")
        # B at the second prompt brings back the page 13 lines above the
        # one shown: the archive's UTIL05.ZIP to UTIL20.ZIP, in order.
        self.assertTrue(rows[1].startswith("UTIL05.ZIP "), rows[1])
        numbers = [int(m.group(1)) for m in (re.match(r"UTIL(\d\d)\.ZIP ", row) for row in rows[1:24]) if m]
        self.assertEqual(numbers, list(range(5, 21)))

    def test_pictures_are_in_colour(self):
        for name in ["tolvex-page", "kimbra-page", "kimbra-backscroll"]:
            colours = {colour for _, colour in self.images[name].getcolors(1 << 16)}
            self.assertIn(BRIGHT_YELLOW, colours, name)
            self.assertGreaterEqual(len(colours), 5, name)


if __name__ == "__main__":
    try:
        import pyte  # noqa: F401  (tools/screenshots needs it)
        from PIL import Image
    except ImportError as e:
        print(f"screenshots_test.py: Skipped\n{e.name} is not installed (tools/setup installs python3-pyte and "
              "python3-pil)")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
