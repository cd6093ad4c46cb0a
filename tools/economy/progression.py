#!/usr/bin/python3
"""Charts a bot's progression through the economy from a real game run.

Runs the built game headless, as fast as the machine goes, with the bot
playing (`tarvel-lift --headless --fast --autoplay --seconds N`) in a fresh
data folder, reads the status line it prints once per game second, and draws
the item reached and the coins held against game time.

Usage:
  progression.py [--binary PATH] [--seconds N] [--png PATH] [--csv PATH] [-- GAME ARGS...]

  --binary PATH   the game (default: build/release/src/tarvel-lift, else build/dev/src/tarvel-lift)
  --seconds N     game seconds to play (default 1800)
  --png PATH      the chart (default docs/progression.png)
  --csv PATH      also write the data, one row per game second
  GAME ARGS       passed to the game as they are (e.g. --remote-config FILE)

The chart needs matplotlib (Debian's python3-matplotlib, brought by
scripts/install-deps); reading a run needs the standard library only.
"""

import argparse
import csv
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# [95s] coins 12K | strength 340 | height 8ft | best 9ft | item Brick (#3) | speed lv 3 earn lv 2 | x2 on auto off
STATUS = re.compile(
    r"^\[(?P<t>\d+)s\] coins (?P<coins>\d+[KMB]?) \| strength (?P<strength>\d+[KMB]?)"
    r"(?: \| height [\d,]+ft)? \| best (?P<best>[\d,]+)ft \| item (?P<item>.*) \(#(?P<id>\d+)\) \|"
    r" speed lv (?P<speed>\d+) earn lv (?P<earn>\d+)"
)
SHORT = {"": 1, "K": 1_000, "M": 1_000_000, "B": 1_000_000_000}
FIELDS = ["seconds", "coins", "strength", "best_ft", "item_id", "item", "speed_lv", "earn_lv"]


def short_number(text):
    """The game's short form ("123K": at least 123 000) as the number it stands for at least."""
    m = re.fullmatch(r"(\d+)([KMB]?)", text)
    if not m:
        raise ValueError(f"not a short number: {text!r}")
    return int(m.group(1)) * SHORT[m.group(2)]


def parse_status(lines):
    """Rows of the status lines among a run's standard output; other lines are skipped."""
    rows = []
    for line in lines:
        m = STATUS.match(line.strip())
        if not m:
            continue
        rows.append({
            "seconds": int(m["t"]),
            "coins": short_number(m["coins"]),
            "strength": short_number(m["strength"]),
            "best_ft": int(m["best"].replace(",", "")),
            "item_id": int(m["id"]),
            "item": m["item"],
            "speed_lv": int(m["speed"]),
            "earn_lv": int(m["earn"]),
        })
    return rows


def default_binary():
    for preset in ("release", "dev"):
        path = os.path.join(ROOT, "build", preset, "src", "tarvel-lift")
        if os.access(path, os.X_OK):
            return path
    return None


def run_bot(binary, seconds, game_args):
    """Plays `seconds` of game time in a fresh data folder; returns the rows."""
    with tempfile.TemporaryDirectory(prefix="progression-") as data_dir:
        command = [binary, "--headless", "--fast", "--autoplay", "--seconds", str(seconds), "--data-dir", data_dir, *game_args]
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)
    if done.returncode != 0:
        tail = "\n".join(done.stderr.splitlines()[-10:])
        raise RuntimeError(f"{' '.join(command)} exited with {done.returncode}:\n{tail}")
    rows = parse_status(done.stdout.splitlines())
    if not rows:
        raise RuntimeError(f"{binary} printed no status line")
    return rows


def write_csv(rows, path):
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.DictWriter(f, fieldnames=FIELDS)
        writer.writeheader()
        writer.writerows(rows)


def draw(rows, path, seconds):
    import matplotlib  # pylint: disable=import-outside-toplevel
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt  # pylint: disable=import-outside-toplevel

    minutes = [r["seconds"] / 60 for r in rows]
    fig, (top, bottom) = plt.subplots(2, 1, figsize=(10, 7), sharex=True, gridspec_kw={"height_ratios": [3, 2]})
    fig.suptitle(f"Bot progression over {seconds // 60} game minutes (tarvel-lift --autoplay)")

    top.step(minutes, [r["item_id"] for r in rows], where="post", color="#2f6fde", linewidth=2, label="item reached (#)")
    top.step(minutes, [r["speed_lv"] for r in rows], where="post", color="#e8833a", linewidth=1, label="lifting speed level")
    top.step(minutes, [r["earn_lv"] for r in rows], where="post", color="#1f9d55", linewidth=1, label="earning scale level")
    last_named = None
    for r, m in zip(rows, minutes):
        if r["item_id"] != last_named and r["item_id"] > 0:
            top.annotate(r["item"], (m, r["item_id"]), textcoords="offset points", xytext=(3, 4), fontsize=7, color="#2f6fde")
        last_named = r["item_id"]
    top.set_ylabel("item # / upgrade level")
    top.grid(alpha=0.3)
    top.legend(loc="upper left", fontsize=8)

    bottom.plot(minutes, [max(1, r["coins"]) for r in rows], color="#b8860b", linewidth=1)
    bottom.set_yscale("log")
    bottom.set_ylabel("coins held")
    bottom.set_xlabel("game time (minutes)")
    bottom.grid(alpha=0.3, which="both")

    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)


def main(argv):
    game_args = []
    if "--" in argv:
        cut = argv.index("--")
        argv, game_args = argv[:cut], argv[cut + 1:]
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=default_binary())
    parser.add_argument("--seconds", type=int, default=1800)
    parser.add_argument("--png", default=os.path.join(ROOT, "docs", "progression.png"))
    parser.add_argument("--csv")
    args = parser.parse_args(argv)
    if not args.binary:
        parser.error("no built game found; build it (cmake --preset release && cmake --build --preset release) or pass --binary")
    if args.seconds < 1:
        parser.error("--seconds must be at least 1")
    rows = run_bot(args.binary, args.seconds, game_args)
    if args.csv:
        write_csv(rows, args.csv)
    draw(rows, args.png, args.seconds)
    last = rows[-1]
    print(f"{len(rows)} seconds charted in {args.png}: item #{last['item_id']} {last['item']}, "
          f"speed lv {last['speed_lv']}, earn lv {last['earn_lv']}, {last['coins']} coins")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
