#!/usr/bin/env python3
"""Writes the shipped level charts assets/levels/01.chart .. 08.chart and their songs' sections
in assets/audio/music.json.

Run by hand after changing a level's plan below (python3 tools/chart/compose_levels.py); the
charts it writes are the authored levels and are committed. Each level follows the shape of its
song: an intro, then rounds of build-up, drop and a breath (where the checkpoint stands), and an
outro. Hazards are laid along a planned runner path so that every decision has a way through;
what kinds of decision a level asks for, and how close together, is the level's plan.
"""
import json
import os
import random
import sys

LANES = (-1, 0, 1)

# Per level: tempo, bars, the decisions it may ask for, tiles between decisions in the intro,
# the build-ups and the drops, the share of combined moves and the combined moves in turn.
# Optional: `calm`, the kinds (and combined moves) a level holds back until its first checkpoint;
# `weights`, how often each kind is drawn against the others (1 when not named); `variant`,
# another layout of the same plan. They are set so that a casual player's deaths rise from each
# level to the next (the fairness table of the end-to-end tests).
PLANS = [
    dict(n=1, bpm=110, bars=44, drop=6, kinds=["wall", "gapside", "spikerow", "gaprow"],
         gap=(12, 9, 8), combo=0, color="#3FA9F5",
         weights=dict(gaprow=0.25)),
    dict(n=2, bpm=118, bars=50, drop=6, kinds=["wall", "gapside", "spikerow", "gaprow", "duck", "breakable"],
         gap=(10, 8, 6), combo=0, color="#F5593F",
         weights=dict(gaprow=1.4), variant=6),
    dict(n=3, bpm=126, bars=54, drop=6,
         kinds=["wall", "gapside", "spikerow", "gaprow", "duck", "breakable", "blink", "hammer", "pendulum", "blinkrow"],
         gap=(9, 7, 5.5), combo=0, color="#7BD14B",
         calm=["gaprow", "blinkrow"], weights=dict(gaprow=1.3, blinkrow=1.3), variant=1),
    dict(n=4, bpm=134, bars=62, drop=8,
         kinds=["wall", "gapside", "spikerow", "gaprow", "duck", "blink", "hammer", "pendulum", "cannon"],
         gap=(8, 6, 4.5), combo=6, color="#B45CF0",
         calm=["spikerow", "gaprow"], weights=dict(gaprow=2, spikerow=2), variant=6),
    dict(n=5, bpm=142, bars=68, drop=8,
         kinds=["wall", "gapside", "spikerow", "duck", "blink", "blinkrow", "hammer", "pendulum", "cannon"],
         gap=(7, 5, 4), combo=5, color="#F5C03F",
         calm=["spikerow", "blinkrow"], weights=dict(spikerow=0.6, blinkrow=1), variant=4),
    dict(n=6, bpm=150, bars=74, drop=8,
         kinds=["wall", "gapside", "spikerow", "gaprow", "duck", "blink", "blinkrow", "hammer", "pendulum", "cannon"],
         gap=(6, 4.5, 3.5), combo=3, color="#2EC4B6", combos=["jumpturn", "zigzag", "glideturn", "gapturn"],
         calm=["spikerow", "gaprow", "blinkrow", "gapturn"], weights=dict(gaprow=0.8, blinkrow=0.8, spikerow=0.8), variant=3),
    dict(n=7, bpm=160, bars=82, drop=8,
         kinds=["wall", "gapside", "spikerow", "duck", "blink", "blinkrow", "hammer", "pendulum", "cannon"],
         gap=(6, 4, 3.8), combo=2, color="#FF4F9A", combos=["jumpturn", "zigzag", "glideturn", "gapturn"],
         calm=["spikerow", "blinkrow", "gapturn"], weights=dict(blinkrow=1.5, spikerow=1.2), variant=5),
    dict(n=8, bpm=170, bars=92, drop=8,
         kinds=["wall", "gapside", "spikerow", "gaprow", "duck", "blink", "blinkrow", "hammer", "pendulum", "cannon"],
         gap=(3.5, 3, 2.5), combo=1, color="#5A62FF",
         # Every decision past the intro is combined; four in ten land from a jump across the
         # track straight into a lane change.
         combos=["jumpturn", "gapturn", "zigzag", "glideturn", "blinkturn", "jumpturn", "gapturn", "zigzag", "glideturn", "gapturn"],
         calm=["spikerow", "gaprow", "blinkrow", "gapturn", "blinkturn"]),
]

# What a colour switch turns each level's world to: the fog of another level, so the sky, the
# silhouettes and the tile rim take that level's hue at their own brightness, and the fog stays
# as dark as the sky's horizon.
SWITCH_COLORS = {
    2: "#27406F",  # blue
    3: "#4A2F78",  # violet
    4: "#275842",  # green
    5: "#2B3078",  # indigo
    6: "#6A284E",  # rose
    7: "#1E5558",  # teal
    8: "#275842",  # green
}

# Gadgets that do not ask for a move: where they stand in each level.
GADGETS = {
    1: [],
    2: ["colorswitch"],
    3: ["colorswitch", "rotator"],
    4: ["colorswitch", "rotator", "lasergate"],
    5: ["colorswitch", "rotator", "lasergate"],
    6: ["colorswitch", "rotator", "lasergate"],
    7: ["colorswitch", "rotator", "lasergate"],
    8: ["colorswitch", "rotator", "lasergate"],
}


def hint_tile(kind, t):
    """Where a hint stands for a move recorded at tile t (the tile before the obstacle for a lane
    change, the obstacle's tile for a jump or glide): its count reaches "now" as the runner
    comes within 1.5 tiles of the hint. A lane change may come early, so its "now" leaves a
    player's reaction time and the change itself before the obstacle; a jump or glide must
    come at its moment, half a tile before the obstacle."""
    return t if kind == "lane" else t + 1


def sections(plan):
    """The song's shape in bars: (name, first tile, tiles)."""
    out = []
    bars = plan["bars"]
    tile = 0

    def add(name, n):
        nonlocal tile
        out.append((name, tile, n * 4))
        tile += n * 4

    add("intro", 4)
    left = bars - 4 - 4
    drop = plan["drop"]
    while left >= 4 + drop + 2:
        add("build", 4)
        add("drop", drop)
        left -= 4 + drop
        if left >= 4 + drop + 2 + 2:
            add("breath", 2)
            left -= 2
    if left > 0:
        add("build", left)
    add("outro", 4)
    return out


class Level:
    def __init__(self, plan):
        self.plan = plan
        # A level's variant picks another layout of the same plan.
        self.rng = random.Random(plan["n"] * 7919 + plan.get("variant", 0))
        self.shape = sections(plan)
        self.length = sum(s[2] for s in self.shape)
        self.rows = [[".", ".", "."] for _ in range(self.length)]
        self.lane = [0] * self.length  # the planned runner lane on each tile
        self.used = [False] * self.length  # a decision or gadget stands here
        self.texts = []
        self.checkpoints = self.place_checkpoints()
        self.moves = 0

    def place_checkpoints(self):
        """One at every breath, and at the start of a later section wherever a death would
        otherwise cost more than about 28 s of play."""
        beat = 60.0 / self.plan["bpm"]
        out, last = [], 0
        for name, first, tiles in self.shape:
            if first == 0:
                continue
            if name == "breath" or (first + tiles - last) * beat > 28:
                out.append(first)
                last = first
        return out

    def cell(self, t, lane, what):
        self.rows[t][lane + 1] = what

    def free(self, t0, t1):
        return all(0 <= t < self.length and not self.used[t] for t in range(t0, t1))

    def mark(self, t0, t1):
        for t in range(max(0, t0), min(self.length, t1)):
            self.used[t] = True

    def set_lane(self, t, lane):
        for k in range(t, self.length):
            self.lane[k] = lane

    # --- decisions; each returns the tiles it takes, or 0 when it does not fit here
    def wall(self, t, cur, kind="block"):
        to = self.rng.choice([l for l in LANES if abs(l - cur) == 1])
        obstacle = kind
        for l in LANES:
            if l != to:
                self.cell(t + 2, l, obstacle)
        self.set_lane(t, to)
        self.mark(t, t + 3)
        return 3, [("lane", t + 1)]

    def breakable(self, t, cur):
        return self.wall(t, cur, "breakable")

    def gapside(self, t, cur):
        to = self.rng.choice([l for l in LANES if abs(l - cur) == 1])
        for l in LANES:
            if l != to:
                self.cell(t + 2, l, "_")
                self.cell(t + 3, l, "_")
        self.set_lane(t, to)
        self.mark(t, t + 4)
        return 4, [("lane", t + 1)]

    def spikerow(self, t, cur):
        # Spikes, not blocks: a spinning block's reach along the run changes with its turn.
        for l in LANES:
            self.cell(t + 1, l, "spikes")
        self.mark(t, t + 3)
        return 3, [("jump", t + 1)]

    def gaprow(self, t, cur):
        # One row: a jump clears it with room either side, as spikes do.
        for l in LANES:
            self.cell(t + 1, l, "_")
        self.mark(t, t + 3)
        return 3, [("jump", t + 1)]

    def duck(self, t, cur):
        for l in LANES:
            self.cell(t + 1, l, "overhead")
        self.mark(t, t + 3)
        return 3, [("glide", t + 1)]

    def blink(self, t, cur):
        to = self.rng.choice([l for l in LANES if abs(l - cur) == 1])
        for k in (2, 3):
            self.cell(t + k, cur, "disappearing(hideAt=%g)" % self.hide_at())
        self.close_others(t + 2, cur, to)
        self.set_lane(t, to)
        self.mark(t, t + 4)
        return 4, [("lane", t + 1)]

    def hide_at(self):
        """Where a blinking tile goes: two tiles from the runner, or more at a fast tempo, so
        that a player has about 0.8 s to answer it."""
        return max(2, round(0.8 * self.plan["bpm"] / 60 * 2) / 2)

    def close_others(self, t, cur, to):
        """A block in the lane that is neither the runner's nor its way out: one way through."""
        for l in LANES:
            if l != cur and l != to:
                self.cell(t, l, "block")

    def blinkrow(self, t, cur):
        for l in LANES:
            self.cell(t + 2, l, "disappearing(hideAt=%g)" % self.hide_at())
        self.mark(t, t + 4)
        return 4, [("jump", t + 2)]

    def hammer(self, t, cur):
        to = self.rng.choice([l for l in LANES if abs(l - cur) == 1])
        side = "from=right" if cur == 1 else "from=left"
        self.cell(t + 3, cur, "hammer(%s,beatsBetweenHammers=2)" % side)
        self.close_others(t + 3, cur, to)
        self.set_lane(t, to)
        self.mark(t, t + 5)
        return 5, [("lane", t + 1)]

    def pendulum(self, t, cur):
        self.cell(t + 2, 0, "pendulum")
        self.mark(t, t + 4)
        return 4, [("jump", t + 2)]

    def cannon(self, t, cur):
        # The cannon stands in a lane the runner is not in and lands together with a wall in the
        # runner's lane: the third lane is the way. Its shots fly down its line and break the
        # breakable standing in it.
        if not self.free(t, t + 9):
            return 0, []
        # Its shots reach ten tiles back from it: the runner must not have been in its line
        # there (nor be moving out of it).
        others = [l for l in LANES if l != cur and all(self.lane[k] != l for k in range(max(0, t - 6), t + 1))]
        if not others:
            return 0, []
        line = self.rng.choice(others)
        to = [l for l in LANES if l != cur and l != line][0]
        if abs(to - cur) != 1:
            return 0, []
        self.cell(t + 7, line, "cannon")
        self.cell(t + 4, line, "breakable")
        self.cell(t + 7, cur, "breakable")
        self.set_lane(t + 2, to)
        self.mark(t - 8, t + 9)
        return 9, [("lane", t + 5)]

    # --- combined moves
    def jumpturn(self, t, cur):
        """A jump, then a lane change within the beat after landing."""
        to = self.rng.choice([l for l in LANES if abs(l - cur) == 1])
        for l in LANES:
            self.cell(t + 1, l, "spikes")
        for l in LANES:
            if l != to:
                self.cell(t + 3, l, "breakable")
        self.set_lane(t + 2, to)
        self.mark(t, t + 4)
        return 4, [("jump", t + 1), ("lane", t + 2)]

    def zigzag(self, t, cur):
        """Two lane changes in a row, edge to edge."""
        if cur == 0:
            return 0, []
        to = -cur
        self.cell(t + 3, cur, "breakable")
        self.cell(t + 3, 0, "breakable")
        self.set_lane(t + 1, 0)
        self.set_lane(t + 2, to)
        self.mark(t, t + 4)
        return 4, [("lane", t + 1), ("lane", t + 2)]

    def gapturn(self, t, cur):
        """A jump over a gap across the track, then a lane change as it lands."""
        to = self.rng.choice([l for l in LANES if abs(l - cur) == 1])
        for l in LANES:
            self.cell(t + 1, l, "_")
        for l in LANES:
            if l != to:
                self.cell(t + 3, l, "breakable")
        self.set_lane(t + 2, to)
        self.mark(t, t + 4)
        return 4, [("jump", t + 1), ("lane", t + 2)]

    def blinkturn(self, t, cur):
        """A jump over a row of tiles that blink out, then a lane change as it lands."""
        to = self.rng.choice([l for l in LANES if abs(l - cur) == 1])
        for l in LANES:
            self.cell(t + 1, l, "disappearing(hideAt=%g)" % self.hide_at())
        for l in LANES:
            if l != to:
                self.cell(t + 3, l, "breakable")
        self.set_lane(t + 2, to)
        self.mark(t, t + 4)
        return 4, [("jump", t + 1), ("lane", t + 2)]

    def glideturn(self, t, cur):
        """A glide under a beam, then a lane change."""
        to = self.rng.choice([l for l in LANES if abs(l - cur) == 1])
        for l in LANES:
            self.cell(t + 1, l, "overhead")
        for l in LANES:
            if l != to:
                self.cell(t + 3, l, "breakable")
        self.set_lane(t + 2, to)
        self.mark(t, t + 4)
        return 4, [("glide", t + 1), ("lane", t + 2)]

    def build(self):
        plan = self.plan
        kinds = plan["kinds"]
        gadgets = list(GADGETS[plan["n"]])
        moves = []
        seen = set()
        self.place_gadgets(gadgets)
        # A colour switch opens every second drop (its flash is not to become a habit); the
        # breath after it switches back.
        self.switched = []
        if "colorswitch" in gadgets:
            drops = [sec for sec in self.shape if sec[0] == "drop"]
            for name, first, tiles in drops[0::2]:
                if self.free(first, first + 1):
                    self.cell(first, 0, "colorswitch(switchColor=%s)" % SWITCH_COLORS[plan["n"]])
                    self.mark(first, first + 1)
                    self.switched.append(first)
        # Decisions run on across sections; they stop before each breath, checkpoint and the
        # outro, and start again four tiles after a checkpoint.
        stops = sorted(set(self.checkpoints) | {f for n, f, _ in self.shape if n in ("breath", "outro")})
        carry = 0.0
        count = 0
        first_checkpoint = self.checkpoints[0] if self.checkpoints else self.length
        t = 6
        while t < self.length:
            name, first, tiles = next(sec for sec in self.shape if sec[1] <= t < sec[1] + sec[2])
            if name in ("breath", "outro"):
                t = first + tiles
                continue
            back = [c for c in self.checkpoints if c <= t]
            if back and t < back[-1] + 4:
                t = back[-1] + 4
                continue
            stop = next((x for x in stops if x > t), self.length)
            if t + 6 > stop:
                t = stop
                continue
            spacing = {"intro": plan["gap"][0], "build": plan["gap"][1], "drop": plan["gap"][2]}[name]
            cur = self.lane[t]
            # Until the first checkpoint a level keeps its calm kinds back: a death there costs
            # the whole run.
            calm = plan.get("calm", ()) if t < first_checkpoint else ()
            options = [k for k in kinds if not (k == "cannon" and (name == "intro" or t + 10 > stop)) and k not in calm]
            # Each kind the level teaches shows up early, in turn; later ones at random, as
            # often as the level weighs them.
            fresh = [k for k in options if k not in seen]
            if fresh:
                kind = fresh[0]
            elif "weights" in plan:
                kind = self.rng.choices(options, [plan["weights"].get(k, 1) for k in options])[0]
            else:
                kind = self.rng.choice(options)
            # Every combo-th decision past the intro is a combined move.
            combo = None
            if plan["combo"] and name != "intro":
                count += 1
                if count % plan["combo"] == 0:
                    combos = plan.get("combos", ["jumpturn", "zigzag", "glideturn"])
                    combo = combos[(count // plan["combo"]) % len(combos)]
                    # A calm combined move is a jump over spikes into a turn: it takes the same
                    # tiles, so what follows the first checkpoint stays as it was.
                    if combo in calm:
                        combo = "jumpturn"
            if not self.free(t, t + 5):
                t += 1
                continue
            used, needed = getattr(self, combo or kind)(t, cur)
            if used == 0:
                t += 1
                continue
            if not combo:
                seen.add(kind)
            moves += needed
            # Tiles between decisions, kept on average to the section's pace.
            carry += spacing
            step = max(used, int(carry))
            carry -= step
            t += step
        self.place_breaths(gadgets)
        self.place_pickups()
        if plan["n"] == 1:
            self.tutorial(moves)
        elif plan["n"] == 2:
            first_glide = next(m for m in moves if m[0] == "glide")
            self.texts.append((hint_tile("glide", first_glide[1]), "TUTORIAL_HINT_GLIDE", "down"))
        return moves

    def place_gadgets(self, gadgets):
        """Rotators and laser gates take their tiles before the decisions are laid."""
        rng = self.rng
        if "rotator" in gadgets:
            # The world turns in the second build-up, and back in the fourth.
            builds = [s for s in self.shape if s[0] == "build"]
            for i, direction in ((1, "right"), (3, "left")):
                if i < len(builds) and builds[i][2] >= 8:
                    t = builds[i][1] + 4
                    self.cell(t + 1, 0, "rotator(direction=%s)" % direction)
                    self.mark(t, t + 3)
        if "lasergate" in gadgets:
            # A gate in every second drop; its beams light one lane a beat from four tiles before it.
            drops = [s for s in self.shape if s[0] == "drop"]
            for s in drops[1::2]:
                t = s[1] + s[2] // 2 - 4
                self.cell(t + 5, 0, "lasergate(animationType=%s)" % rng.choice(["leftToRight", "rightToLeft", "middleOut", "endsIn"]))
                self.mark(t - 3, t + 8)

    def place_breaths(self, gadgets):
        # A colour switch back to the world's own colours at the breath after a switched drop.
        for start in getattr(self, "switched", []):
            breath = next((f for n, f, _ in self.shape if n == "breath" and f > start), None)
            if breath is not None and self.rows[breath + 1][1] == ".":
                self.cell(breath + 1, 0, "colorswitch(switchBackToDefault=true)")

    def find_quiet(self, t0, t1, n):
        for t in range(t0, t1 - n):
            if self.free(t, t + n) and all(self.rows[k] == [".", ".", "."] for k in range(t, t + n)):
                return t
        return None

    def place_pickups(self):
        """Ten diamonds and three crowns on the runner's path, on quiet tiles spread over the level."""
        quiet = [t for t in range(6, self.length - 4)
                 if not any(self.used[k] for k in range(t - 1, t + 2))
                 and self.rows[t][self.lane[t] + 1] == "."
                 and all(self.lane[k] == self.lane[t] for k in range(t - 1, t + 2))]
        if len(quiet) < 13:
            sys.exit("level %d: only %d quiet tiles for pickups" % (self.plan["n"], len(quiet)))
        picks = [quiet[int((i + 0.5) * len(quiet) / 13)] for i in range(13)]
        for i, t in enumerate(picks):
            self.cell(t, self.lane[t], "crown" if i in (3, 7, 11) else "diamond")

    def tutorial(self, moves):
        # The first of each move gets a hint; it counts down to the moment to swipe.
        done = set()
        for kind, t in moves:
            lane_from = self.lane[t - 2]
            lane_to = self.lane[t + 1]
            if kind == "lane":
                key = "left" if lane_to < lane_from else "right"
            else:
                key = "up"
            if key in done:
                continue
            done.add(key)
            term = {"left": "TUTORIAL_HINT_LEFT", "right": "TUTORIAL_HINT_RIGHT", "up": "TUTORIAL_HINT_UP"}[key]
            self.texts.append((hint_tile(kind, t), term, key))

    def write(self, path, moves):
        p = self.plan
        lines = ["# Level %d: %d BPM, %d bars (%.0f s)." % (p["n"], p["bpm"], self.length // 4, self.length * 60 / p["bpm"]),
                 "# Written by tools/chart/compose_levels.py; the song's shape, bar by bar:"]
        for name, first, tiles in self.shape:
            lines.append("#   tile %3d  %-6s %d bars" % (first, name, tiles // 4))
        lines += ["bpm %d" % p["bpm"], "length %d" % self.length]
        for c in self.checkpoints:
            lines.append("checkpoint %d" % c)
        for tile, term, direction in self.texts:
            lines.append("text %d %s %s countdown" % (tile, term, direction))
        lines.append("track")
        for t, row in enumerate(self.rows):
            cells = "".join((c + " ").ljust(34) for c in row[:2]) + row[2]
            lines.append(cells.rstrip())
        lines.append("end")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")


# Each song its own mode, drum pattern and lead (see synth::Style), so that no two sound alike.
STYLES = {1: (1, 0, 0), 2: (0, 1, 1), 3: (2, 2, 2), 4: (3, 0, 1), 5: (1, 1, 2), 6: (0, 2, 0), 7: (2, 0, 2), 8: (3, 1, 0)}


def write_songs(root, levels):
    """The songs' entries in assets/audio/music.json: tempo, length and the same sections."""
    path = os.path.join(root, "assets", "audio", "music.json")
    with open(path) as f:
        music = json.load(f)
    for level in levels:
        n = level.plan["n"]
        entry = next(s for s in music["songs"] if s["name"] == "Level_%02d" % n)
        entry.update(bpm=level.plan["bpm"], beats=level.length, seed=101 * n,
                     sections=[[name, tiles // 4] for name, _, tiles in level.shape])
        entry["mode"], entry["drums"], entry["lead"] = STYLES[n]
    # One song a line or two: the sections stay readable as a row of bars.
    lines = []
    for song in music["songs"]:
        fields = ", ".join("%s: %s" % (json.dumps(k), json.dumps(v)) for k, v in song.items() if k != "sections")
        if "sections" in song:
            fields += ",\n      \"sections\": " + json.dumps(song["sections"])
        lines.append("    {" + fields + "}")
    with open(path, "w") as f:
        f.write("{\n  \"songs\": [\n" + ",\n".join(lines) + "\n  ]\n}\n")


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    levels = []
    for plan in PLANS:
        level = Level(plan)
        moves = level.build()
        level.write(os.path.join(root, "assets", "levels", "%02d.chart" % plan["n"]), moves)
        levels.append(level)
        print("level %d: %d tiles, %d moves" % (plan["n"], level.length, len(moves)))
    write_songs(root, levels)


if __name__ == "__main__":
    main()
