"""tools/economy/progression.py: reading the game's status lines, and a short
real bot run charted. TARVEL_LIFT_BINARY names the built game (ctest sets
it; otherwise the one under build/ is taken)."""

import csv
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "economy"))
import progression  # noqa: E402  pylint: disable=wrong-import-position


class ParseStatus(unittest.TestCase):
    def test_status_lines_become_rows_and_other_lines_are_skipped(self):
        lines = [
            "[1s] coins 0 | strength 0 | best 7ft | item Feather (#0) | speed lv 0 earn lv 0",
            "[log] MAX: Rewarded video is loading...",
            "[95s] coins 123K | strength 4M | height 8ft | best 1,204ft | item Dumbbell (#4) | speed lv 3 earn lv 2 | x2 on auto off",
            "[96s] coins 7B | strength 99999 | height 9ft | best 9ft | item Hot air balloon (#21) | speed lv 12 earn lv 13",
            "[97s] coins 12Q | strength 1 | best 9ft | item Anvil (#8) | speed lv 1 earn lv 1",
        ]
        rows = progression.parse_status(lines)
        self.assertEqual([(r["seconds"], r["coins"], r["strength"], r["best_ft"], r["item_id"], r["item"], r["speed_lv"], r["earn_lv"])
                          for r in rows], [
            (1, 0, 0, 7, 0, "Feather", 0, 0),
            (95, 123_000, 4_000_000, 1204, 4, "Dumbbell", 3, 2),
            (96, 7_000_000_000, 99_999, 9, 21, "Hot air balloon", 12, 13),
        ])


class BotRun(unittest.TestCase):
    SECONDS = 120

    def test_a_short_bot_run_climbs_and_is_charted(self):
        with tempfile.TemporaryDirectory() as out:
            png = os.path.join(out, "progression.png")
            table = os.path.join(out, "progression.csv")
            binary = os.environ.get("TARVEL_LIFT_BINARY") or progression.default_binary()
            self.assertIsNotNone(binary, "no built game: set TARVEL_LIFT_BINARY or build one")
            status = progression.main(["--binary", binary, "--seconds", str(self.SECONDS),
                                       "--png", png, "--csv", table])
            self.assertEqual(status, 0)
            with open(table, newline="", encoding="utf-8") as f:
                rows = list(csv.DictReader(f))
            with open(png, "rb") as f:
                picture = f.read()

        seconds = [int(r["seconds"]) for r in rows]
        self.assertEqual(seconds, list(range(1, self.SECONDS + 1)), "one status line per game second")
        for field in ("item_id", "speed_lv", "earn_lv", "best_ft"):
            values = [int(r[field]) for r in rows]
            self.assertEqual(values, sorted(values), f"{field} never goes back")
        self.assertGreaterEqual(int(rows[-1]["item_id"]), 1, "the bot buys at least one item in two minutes")
        self.assertGreater(int(rows[-1]["speed_lv"]) + int(rows[-1]["earn_lv"]), 0, "and an upgrade")
        self.assertEqual(rows[0]["item"], "Feather")
        self.assertTrue(picture.startswith(b"\x89PNG\r\n\x1a\n"))
        self.assertGreater(len(picture), 20_000)


if __name__ == "__main__":
    unittest.main()
