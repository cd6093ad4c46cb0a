#!/usr/bin/env python3
"""Generates the game's economy (assets/Config/GameConfig.json) and checks its pacing.

The curve is made from a handful of parameters below: item strengths and
prices grow geometrically, prices a little faster than strengths, and each
upgrade step is priced as a fraction of what an item costs at the point of the
game where the step is meant to arrive. A simulated player then plays the
economy under the game's own rules and the time it needs for each item is
printed, so a change of parameters can be judged before it ships.

Usage:
  generate.py                 print the pacing table
  generate.py --write PATH    also write the configuration to PATH
  generate.py --markdown      print the tables for docs/economy.md
  generate.py --check PATH    exit 1 unless PATH holds exactly what would be written

Python 3 standard library only.
"""

import argparse
import json
import math
import struct
import sys
from collections import OrderedDict

# --- Parameters -------------------------------------------------------------

ITEM_NAMES = [
    "feather", "apple", "book", "brick", "dumbbell", "kettlebell", "barbell", "tire",
    "anvil", "fridge", "piano", "cow", "boat", "car", "elephant", "truck",
    "bus", "tank", "whale", "locomotive", "house", "airplane", "lighthouse", "ship",
    "skyscraper", "bridge", "pyramid", "mountain", "iceberg", "island", "moon", "earth",
]

STRENGTH_START = 1        # strength per lift of the starter item
STRENGTH_GROWTH = 1.45    # strength ratio from one item to the next
PRICE_FIRST = 30          # price of item 1
PRICE_GROWTH = 1.77       # price ratio from one item to the next

TRACK_STEPS = 13          # upgrade steps after step 0, on each track
SPEED_FIRST, SPEED_LAST = 1.0, 0.25      # lifting phase, seconds
EARNING_FIRST, EARNING_LAST = 1.0, 5.0   # sale factor
# Step k of a track is meant to arrive around item UPGRADE_START + (k - 1) * UPGRADE_SPACING
# (the earning-scale track half a spacing later) and costs UPGRADE_SHARE of that item's price.
UPGRADE_START = 1.5
UPGRADE_SPACING = 2.25
UPGRADE_SHARE = 0.3

TIME_WAITING = 1.0        # waiting phase, seconds
STRENGTH_PER_SIZE_BODY = 2
RATIO_SCALE_BODY = 10.0   # body scale = (strength / STRENGTH_PER_SIZE_BODY + 1) ^ (1 / RATIO_SCALE_BODY)

FRAME = 1.0 / 60          # a tapped lift starts one frame after the wait begins
SCALE_THRESHOLDS = (1.2, 1.5)  # the character's animation-set thresholds


# --- Building the configuration --------------------------------------------

def nice(x):
    """Rounds to two significant digits (whole numbers below 100)."""
    if x < 100:
        return max(1, int(round(x)))
    magnitude = 10 ** (int(math.floor(math.log10(x))) - 1)
    return int(round(x / magnitude)) * magnitude


def geometric(first, last, steps, i):
    return first * (last / first) ** (i / steps)


def item_price_at(position):
    """The price curve of the items, at a fractional position (item 1 costs PRICE_FIRST)."""
    return PRICE_FIRST * PRICE_GROWTH ** (position - 1)


def build_items():
    items = []
    strength = 0
    for i, name in enumerate(ITEM_NAMES):
        strength = max(strength + 1, nice(STRENGTH_START * STRENGTH_GROWTH ** i))
        price = 0 if i == 0 else nice(item_price_at(i))
        items.append(OrderedDict([
            ("id", i),
            ("priceCoin", price),
            ("strength", strength),
            ("obPrefab", "Models/" + name),
            ("icon", "Icons/" + name),
        ]))
    return items


def build_track(first, last, round_value, offset):
    steps = []
    for k in range(TRACK_STEPS + 1):
        value = round_value(geometric(first, last, TRACK_STEPS, k))
        position = UPGRADE_START + offset + (k - 1) * UPGRADE_SPACING
        price = 0 if k == 0 else nice(UPGRADE_SHARE * item_price_at(position))
        steps.append(OrderedDict([("value", value), ("priceCoin", price)]))
    return steps


def build_config():
    speed = build_track(SPEED_FIRST, SPEED_LAST, lambda v: round(v, 2), 0.0)
    earning = build_track(EARNING_FIRST, EARNING_LAST, lambda v: round(v * 20) / 20, UPGRADE_SPACING / 2)
    return OrderedDict([
        ("timeWaiting", TIME_WAITING),
        ("timeLifting", speed[0]["value"]),
        ("listItem", build_items()),
        ("strengthPerSizeBody", STRENGTH_PER_SIZE_BODY),
        ("ratioScaleBody", RATIO_SCALE_BODY),
        ("listUpgradeLiftingSpeed", speed),
        ("listUpgradeEarningScale", earning),
    ])


# --- The game's rules -------------------------------------------------------

def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def sale_coins(strength, factor):
    # The carried strength and the factor meet as 32-bit floats; the product
    # is truncated toward zero.
    return int(f32(f32(strength) * f32(factor)))


def body_scale(strength, config):
    base = f32(strength) / f32(config["strengthPerSizeBody"]) + 1
    return f32(base ** (1 / f32(config["ratioScaleBody"])))


# --- The simulated player ---------------------------------------------------

class Player:
    """Plays the economy: lifts without pause (or, when idle, lets the cycle
    run), and buys whatever pays back soonest.

    For each thing it could buy next (the next item, the next step of either
    track) it reckons the time to afford it plus the time the added income
    takes to repay the price, and goes for the least. Once the coins plus the
    carried strength's sale value cover that price, it sells and buys.
    """

    def __init__(self, config, tapping=True, upgrades=True):
        self.config = config
        self.tapping = tapping
        self.upgrades = upgrades
        self.time = 0.0
        self.coin = 0
        self.carried = 0
        self.item = 0
        self.speed = 0
        self.earning = 0
        self.unlocked_at = {0: 0.0}
        self.levels_at = {0: (0, 0)}
        self.peak_scale = {}  # item -> largest body scale while it was equipped

    # Steady rates of the current state.
    def lift_period(self, speed=None):
        lifting = self.config["listUpgradeLiftingSpeed"][self.speed if speed is None else speed]["value"]
        return lifting + FRAME if self.tapping else lifting + self.config["timeWaiting"]

    def income(self, item=None, speed=None, earning=None):
        strength = self.config["listItem"][self.item if item is None else item]["strength"]
        factor = self.config["listUpgradeEarningScale"][self.earning if earning is None else earning]["value"]
        return strength * factor / self.lift_period(speed)

    def wealth(self):
        return self.coin + sale_coins(self.carried, self.factor())

    def factor(self):
        return self.config["listUpgradeEarningScale"][self.earning]["value"]

    def offers(self):
        items = self.config["listItem"]
        speed = self.config["listUpgradeLiftingSpeed"]
        earning = self.config["listUpgradeEarningScale"]
        if self.item + 1 < len(items):
            yield "item", items[self.item + 1]["priceCoin"], self.income(item=self.item + 1)
        if self.upgrades and self.speed + 1 < len(speed):
            yield "speed", speed[self.speed + 1]["priceCoin"], self.income(speed=self.speed + 1)
        if self.upgrades and self.earning + 1 < len(earning):
            yield "earning", earning[self.earning + 1]["priceCoin"], self.income(earning=self.earning + 1)

    def choose(self):
        now = self.income()
        best = None
        for kind, price, after in self.offers():
            wait = max(0, price - self.wealth()) / now
            payback = price / (after - now)
            if best is None or wait + payback < best[0]:
                best = (wait + payback, kind, price)
        return best

    def buy(self, kind, price):
        self.coin += sale_coins(self.carried, self.factor())
        self.carried = 0
        self.coin -= price
        if kind == "item":
            self.item += 1
            self.unlocked_at[self.item] = self.time
            self.levels_at[self.item] = (self.speed, self.earning)
        elif kind == "speed":
            self.speed += 1
        else:
            self.earning += 1

    def lift(self):
        self.time += self.lift_period()
        self.carried += self.config["listItem"][self.item]["strength"]
        scale = body_scale(self.carried, self.config)
        self.peak_scale[self.item] = max(self.peak_scale.get(self.item, 1.0), scale)

    def play(self, limit_hours=48):
        last = len(self.config["listItem"]) - 1
        while self.item < last and self.time < limit_hours * 3600:
            choice = self.choose()
            if choice and self.wealth() >= choice[2]:
                self.buy(choice[1], choice[2])
            else:
                self.lift()
        return self


# --- Reports ----------------------------------------------------------------

def clock(seconds):
    seconds = int(round(seconds))
    if seconds < 3600:
        return "%d:%02d" % (seconds // 60, seconds % 60)
    return "%d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def rows(config):
    active = Player(config).play()
    idle = Player(config, tapping=False).play()
    plain = Player(config, upgrades=False).play()
    for item in config["listItem"]:
        i = item["id"]
        if i == 0:
            continue
        yield OrderedDict([
            ("id", i),
            ("name", item["obPrefab"].split("/")[-1].capitalize()),
            ("price", item["priceCoin"]),
            ("strength", item["strength"]),
            ("wait", active.unlocked_at[i] - active.unlocked_at[i - 1]),
            ("at", active.unlocked_at[i]),
            ("levels", active.levels_at[i]),
            ("scale", active.peak_scale.get(i - 1, 1.0)),
            ("idle", idle.unlocked_at.get(i)),
            ("plain", plain.unlocked_at.get(i)),
        ])


def print_table(config):
    print("%3s %-11s %14s %8s %8s %9s %7s %6s %9s %9s" % (
        "id", "item", "price", "strength", "wait", "at", "levels", "scale", "idle at", "no upg."))
    for r in rows(config):
        print("%3d %-11s %14d %8d %8s %9s %7s %6.2f %9s %9s" % (
            r["id"], r["name"], r["price"], r["strength"], clock(r["wait"]), clock(r["at"]),
            "%d/%d" % r["levels"], r["scale"],
            clock(r["idle"]) if r["idle"] is not None else "-",
            clock(r["plain"]) if r["plain"] is not None else "-"))


def print_markdown(config):
    """The doc's short tables: the first items, every third one and the last."""
    last = len(config["listItem"]) - 1
    print("| Item | Name | Price | Strength | Time for it | Reached at | Speed/earning level | Body scale at the sale for it | Idle player reaches it at | Without upgrades |")
    print("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for r in rows(config):
        if not (r["id"] <= 3 or r["id"] % 3 == 0 or r["id"] == last):
            continue
        print("| %d | %s | %s | %s | %s | %s | %d/%d | %.2f | %s | %s |" % (
            r["id"], r["name"], format(r["price"], ","), format(r["strength"], ","), clock(r["wait"]),
            clock(r["at"]), r["levels"][0], r["levels"][1], r["scale"],
            clock(r["idle"]) if r["idle"] is not None else "-",
            clock(r["plain"]) if r["plain"] is not None else "-"))
    print()
    print("| Step | Lifting phase (s) | Price | Earning factor | Price |")
    print("|---:|---:|---:|---:|---:|")
    speed = config["listUpgradeLiftingSpeed"]
    earning = config["listUpgradeEarningScale"]
    for k in range(max(len(speed), len(earning))):
        s = speed[k] if k < len(speed) else None
        e = earning[k] if k < len(earning) else None
        print("| %d | %s | %s | %s | %s |" % (
            k, "%g" % s["value"] if s else "", format(s["priceCoin"], ",") if s else "",
            "%g" % e["value"] if e else "", format(e["priceCoin"], ",") if e else ""))


def serialize(config):
    return json.dumps(config, indent=2) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--write", metavar="PATH")
    parser.add_argument("--check", metavar="PATH")
    parser.add_argument("--markdown", action="store_true")
    args = parser.parse_args()

    config = build_config()
    if args.check:
        with open(args.check, encoding="utf-8") as f:
            if f.read() != serialize(config):
                print("%s differs from the generated configuration" % args.check, file=sys.stderr)
                return 1
        return 0
    if args.write:
        with open(args.write, "w", encoding="utf-8") as f:
            f.write(serialize(config))
    if args.markdown:
        print_markdown(config)
    else:
        print_table(config)
    return 0


if __name__ == "__main__":
    sys.exit(main())
