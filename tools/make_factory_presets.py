#!/usr/bin/env python3
"""Writes the factory presets into resources/presets/<Category>/<Name>.olv.

The sound-design table below is the source of truth: edit a row, run this script, commit the
regenerated files. Every file lists bypassOn and then the 38 tracked parameters, values in
parameter units (rate normalised, space in ms, levels and shelves in dB, filters in Hz, choice
indices, switches as 0.0/1.0).

    python3 tools/make_factory_presets.py            # write the files
    python3 tools/make_factory_presets.py --check    # only verify table, names and sizes

Before anything is written the script checks ranges and intervals, the design rules of each
category, the embedded resource names (as the framework's resource builder forms them) and the
byte size of every file; it exits non-zero on the first problem.
"""

import math
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PRESET_DIR = ROOT / "resources" / "presets"

# ---------------------------------------------------------------------------------------------
# Parameters

TRACKED_IDS = [
    "powerOne", "phaseOne", "timeOne", "waveformOne", "tarvOne", "rateOne", "rateBpmOne",
    "depthOne", "detuneOne", "reactOne", "spaceOne", "swirlOne", "panOne", "levelOne",
    "powerTwo", "phaseTwo", "timeTwo", "waveformTwo", "tarvTwo", "rateTwo", "rateBpmTwo",
    "depthTwo", "detuneTwo", "reactTwo", "spaceTwo", "swirlTwo", "panTwo", "levelTwo",
    "level", "mix", "depth", "tilt", "sat", "width", "hpf", "lpf", "vintage", "safeLimiterMode",
]
FILE_IDS = ["bypassOn"] + TRACKED_IDS

SUBDIVISIONS = ["1/64", "1/64D", "1/32T", "1/32", "1/32D", "1/16T", "1/16", "1/16D", "1/8T", "1/8",
                "1/8D", "1/4T", "1/4", "1/4D", "1/2T", "1/2", "1/2D", "1 Bar", "2 Bars"]
WAVEFORMS = ["Sine", "Triangle", "Saw", "Square", "Random"]
LIMITER_MODES = ["Off", "Safe", "Aggro"]

# kind, start, end, interval (None: no interval check), decimals written at most
SECTION_SPECS = {
    "power": ("bool",), "phase": ("bool",), "time": ("bool",), "waveform": ("choice", 4),
    "tarv": ("bool",),
    "rate": ("float", 0.0, 1.0, 0.0001, 4),
    "rateBpm": ("float", 0.0, 1.0, 0.0001, 4),
    "depth": ("float", 0.0, 1.0, 0.001, 3),
    "detune": ("float", 0.0, 1.0, 0.001, 3),
    "react": ("float", 0.0, 1.0, 0.001, 3),
    "space": ("float", 0.0, 500.0, 0.1, 1),
    "swirl": ("float", 0.0, 1.0, 0.001, 3),
    "pan": ("float", -1.0, 1.0, 0.001, 3),
    "level": ("float", -24.0, 24.0, 0.01, 2),
}
SPECS = {"bypassOn": ("bool",)}
for suffix in ("One", "Two"):
    for stem, spec in SECTION_SPECS.items():
        SPECS[stem + suffix] = spec
SPECS.update({
    "level": ("float", -24.0, 24.0, 0.01, 2),
    "mix": ("float", 0.0, 1.0, 0.001, 3),
    "depth": ("float", -12.0, 12.0, 0.01, 2),
    "tilt": ("float", -12.0, 12.0, 0.01, 2),
    "sat": ("float", 0.0, 1.0, 0.001, 3),
    "width": ("float", 0.0, 2.0, 0.001, 3),
    "hpf": ("hpf",),
    "lpf": ("lpf",),
    "vintage": ("bool",),
    "safeLimiterMode": ("choice", 2),
})
assert list(SPECS) == FILE_IDS

HPF_OFF = 0
LPF_OFF = 20001


def hz_to_rate(hz):
    """Normalised section rate of a frequency: 0.01 Hz -> 0, 0.3 Hz -> 0.5, 50 Hz -> 1."""
    f = min(max(hz, 0.01), 50.0)
    if f <= 0.3:
        return 0.5 * math.log(f / 0.01) / math.log(30.0)
    return 0.5 + 0.5 * math.log(f / 0.3) / math.log(166.66666)


def rate_to_hz(v):
    v = min(max(v, 0.0), 1.0)
    if v <= 0.5:
        return 0.01 * 30.0 ** (2.0 * v)
    return 0.3 * 166.66666 ** (2.0 * (v - 0.5))


# ---------------------------------------------------------------------------------------------
# Table helpers

def sec(hz=None, depth=0.3, detune=0.3, space=8.0, swirl=0.1, wave="Sine", tarv=False, react=0.0,
        pan=0.0, level=0.0, phase=False, power=True, bpm=None, rate=None):
    """One chorus section. hz is the free rate; bpm (a division name) switches tempo sync on.
    rate gives the normalised rate directly instead of hz."""
    if rate is None:
        rate = hz_to_rate(hz if hz is not None else 0.5)
    if bpm is not None and bpm not in SUBDIVISIONS:
        raise ValueError("unknown division " + bpm)
    return {
        "power": power, "phase": phase, "time": bpm is not None, "waveform": WAVEFORMS.index(wave),
        "tarv": tarv, "rate": rate,
        "rateBpm": SUBDIVISIONS.index(bpm if bpm is not None else "1/4") / 18.0,
        "depth": depth, "detune": detune, "react": react, "space": space, "swirl": swirl,
        "pan": pan, "level": level,
    }


def off(**kw):
    """A section switched off; its values stay sensible for when it is switched back on."""
    args = dict(hz=0.4, depth=0.2, detune=0.2, space=10.0, swirl=0.1)
    args.update(kw)
    return sec(power=False, **args)


PRESETS = []


def row(category, name, one, two, mix=0.5, width=1.0, level=0.0, depth=0.0, tilt=0.0, sat=0.0,
        hpf=HPF_OFF, lpf=LPF_OFF, vintage=False, limiter="Safe"):
    values = {"bypassOn": False}
    for suffix, section in (("One", one), ("Two", two)):
        for stem, v in section.items():
            values[stem + suffix] = v
    values.update({"level": level, "mix": mix, "depth": depth, "tilt": tilt, "sat": sat,
                   "width": width, "hpf": hpf, "lpf": lpf, "vintage": vintage,
                   "safeLimiterMode": LIMITER_MODES.index(limiter)})
    PRESETS.append((category, name, values))


# ---------------------------------------------------------------------------------------------
# Sound design, one row per preset. Categories in table order; "Factory/Default" comes last.
# Pitch movement grows with rate x depth, so fast rates go with small depths.

C = "Bass"  # mono-safe low end: no high-pass, modest width, little detune
row(C, "Bass Micro Shift", sec(0.25, 0.08, 0.1, 8.0, 0.05), sec(0.31, 0.07, 0.12, 11.0, 0.05, "Triangle"),
    mix=0.35, width=0.85)
row(C, "Bass Safe Width", sec(0.4, 0.15, 0.15, 10.0, 0.08, pan=-0.3),
    sec(0.47, 0.15, 0.15, 13.0, 0.08, "Triangle", pan=0.3), mix=0.4, width=1.05, depth=1.0)
row(C, "Dark BBD Bass", sec(0.6, 0.22, 0.2, 9.0, 0.15, "Triangle"), sec(0.72, 0.18, 0.18, 11.0, 0.12, "Triangle"),
    mix=0.5, width=0.8, tilt=-2.5, sat=0.12, lpf=3500, vintage=True)
row(C, "Fuzz Bass Double", sec(0.3, 0.1, 0.2, 18.0, 0.08), sec(0.37, 0.1, 0.2, 24.0, 0.08, "Triangle"),
    mix=0.45, width=0.9, level=-2.0, sat=0.45, limiter="Aggro")
row(C, "Mono Moon", sec(0.18, 0.35, 0.12, 6.0, 0.1), off(), mix=0.4, width=0.3, depth=1.0)
row(C, "Pick Bass Growl", sec(0.9, 0.12, 0.18, 7.0, 0.2, "Triangle"), sec(1.1, 0.1, 0.15, 9.0, 0.15),
    mix=0.45, width=0.85, level=-1.0, tilt=1.5, sat=0.3, limiter="Aggro")
row(C, "Rubber Low End", sec(0.55, 0.3, 0.1, 6.0, 0.12), sec(0.65, 0.25, 0.1, 8.0, 0.1),
    mix=0.5, width=0.7, depth=2.0, lpf=8000)
row(C, "Synth Bass Liquid", sec(0.35, 0.4, 0.25, 8.0, 0.3, "Triangle", tarv=True),
    sec(0.42, 0.35, 0.22, 12.0, 0.25), mix=0.55, width=1.1, depth=1.0)
row(C, "Wide Top Bass", sec(0.5, 0.2, 0.2, 12.0, 0.15, pan=-0.5), sec(0.6, 0.2, 0.2, 16.0, 0.15, pan=0.5),
    mix=0.45, width=1.1, tilt=3.0)

C = "Classic Chorus"  # the familiar pedal and rack sounds: moderate rates, mix around half
row(C, "Blue Rack Chorus", sec(0.6, 0.25, 0.35, 7.0, 0.12, pan=-0.4),
    sec(0.75, 0.22, 0.35, 9.0, 0.12, pan=0.4, phase=True), mix=0.5, width=1.3, tilt=1.0)
row(C, "CE One-ish", sec(0.8, 0.18, 0.2, 6.0, 0.08, "Triangle"), off(), mix=0.5, width=0.9, tilt=-1.0, lpf=9000)
row(C, "Dimension Button", sec(0.25, 0.12, 0.3, 10.0, 0.05, pan=-0.6),
    sec(0.33, 0.12, 0.3, 12.0, 0.05, pan=0.6, phase=True), mix=0.45, width=1.35)
row(C, "Juno Bath", sec(0.5, 0.3, 0.4, 6.0, 0.1, "Triangle"), sec(0.83, 0.25, 0.4, 7.0, 0.1, "Triangle"),
    mix=0.55, width=1.4, sat=0.05)
row(C, "Memory Chorus", sec(0.9, 0.2, 0.3, 8.0, 0.2, "Triangle"), sec(1.0, 0.18, 0.3, 10.0, 0.18, "Triangle"),
    mix=0.5, width=1.2, sat=0.1, lpf=7500, vintage=True)
row(C, "Plain Jane Chorus", sec(1.0, 0.15, 0.2, 7.0, 0.1), off(), mix=0.5)
row(C, "Purple Mod Box", sec(1.6, 0.08, 0.25, 6.0, 0.15), sec(1.8, 0.07, 0.25, 7.0, 0.15),
    mix=0.5, width=1.15, tilt=0.5, sat=0.08)
row(C, "Slow Ensemble", sec(0.12, 0.7, 0.6, 12.0, 0.2, tarv=True),
    sec(0.21, 0.6, 0.6, 16.0, 0.25, "Triangle", tarv=True), mix=0.6, width=1.3)
row(C, "Tri-Chorus Felt", sec(0.7, 0.2, 0.45, 8.0, 0.12, "Triangle", react=0.3),
    sec(0.95, 0.18, 0.45, 10.0, 0.12, "Triangle", react=0.3), mix=0.55, width=1.25, tilt=-1.5, lpf=10000)
row(C, "Wide Clean Chorus", sec(0.45, 0.25, 0.35, 8.0, 0.1, pan=-0.7), sec(0.55, 0.25, 0.35, 10.0, 0.1, pan=0.7),
    mix=0.5, width=1.6)

C = "Creative FX"  # weave, feedback and odd shapes pushed on purpose
row(C, "Alien Choir", sec(0.3, 0.6, 0.9, 25.0, 0.45, tarv=True, react=0.85),
    sec(0.43, 0.55, 0.9, 33.0, 0.5, "Triangle", tarv=True, react=0.9), mix=0.75, width=1.5, level=-2.5, tilt=1.5)
row(C, "Black Hole Chords", sec(0.08, 0.9, 0.7, 220.0, 0.85, react=0.4), sec(0.11, 0.9, 0.7, 280.0, 0.8),
    mix=0.7, width=1.5, level=-11.0, tilt=-3.0, lpf=4500)
row(C, "Broken Dreamer", sec(1.2, 0.25, 0.6, 18.0, 0.35, "Random"), sec(0.9, 0.22, 0.6, 24.0, 0.3, "Random"),
    mix=0.65, width=1.3, sat=0.2, vintage=True)
row(C, "Carousel Teeth", sec(2.5, 0.06, 0.3, 10.0, 0.3, "Square", pan=-0.5),
    sec(3.1, 0.05, 0.3, 12.0, 0.3, "Square", pan=0.5), mix=0.7, width=1.4, sat=0.1)
row(C, "Crystal Swarm", sec(0.6, 0.25, 1.0, 14.0, 0.4, "Triangle", tarv=True, react=0.8),
    sec(0.75, 0.22, 1.0, 18.0, 0.4, react=0.75), mix=0.7, width=1.6, level=-2.5, tilt=3.0, hpf=150)
row(C, "Ghost Circus", sec(4.0, 0.05, 0.5, 12.0, 0.4, "Saw"), sec(3.3, 0.05, 0.5, 15.0, 0.35, "Triangle"),
    mix=0.8, width=1.3, sat=0.15, vintage=True)
row(C, "Pitch Mosquitoes", sec(6.5, 0.03, 0.45, 5.0, 0.2), sec(7.2, 0.03, 0.5, 6.0, 0.2),
    mix=0.6, width=1.5, level=1.0, tilt=2.0, hpf=600)
row(C, "Robot Moths", sec(9.0, 0.03, 0.3, 4.0, 0.5, "Square"), sec(11.0, 0.025, 0.3, 5.0, 0.45, "Square"),
    mix=0.65, width=1.2, level=-1.5, sat=0.3, hpf=250, limiter="Aggro")
row(C, "Underwater Tarv", sec(0.4, 0.6, 0.5, 20.0, 0.5, tarv=True),
    sec(0.5, 0.55, 0.5, 26.0, 0.45, "Triangle", tarv=True), mix=0.85, width=1.3, level=-1.5, tilt=-2.0, lpf=1200)
row(C, "Wormhole Spin", sec(0.35, 0.5, 0.7, 150.0, 0.78, "Saw", pan=-0.6),
    sec(0.42, 0.45, 0.7, 190.0, 0.75, "Saw", pan=0.6, phase=True), mix=0.7, width=1.5, level=-7.0)

C = "Drums"  # parallel amounts, short spaces, limiter on guard
row(C, "Breakbeat Wobble", sec(2.0, 0.06, 0.3, 8.0, 0.15, "Triangle"), sec(2.4, 0.05, 0.3, 10.0, 0.12),
    mix=0.45, width=1.2, sat=0.15, limiter="Aggro")
row(C, "Crunch Bus Mod", sec(0.6, 0.1, 0.25, 10.0, 0.1), sec(0.72, 0.08, 0.25, 13.0, 0.1, "Triangle"),
    mix=0.4, width=1.1, level=-3.0, depth=1.5, tilt=1.0, sat=0.5, limiter="Aggro")
row(C, "Drum Room Widen", sec(0.3, 0.1, 0.3, 25.0, 0.25, pan=-0.6), sec(0.37, 0.1, 0.3, 34.0, 0.25, pan=0.6),
    mix=0.35, width=1.45, hpf=120)
row(C, "Hat Shimmer", sec(1.5, 0.08, 0.7, 6.0, 0.2, "Triangle", react=0.3), sec(1.9, 0.07, 0.7, 8.0, 0.2),
    mix=0.5, width=1.5, tilt=2.5, hpf=3000)
row(C, "Kick Safe Doubler", sec(0.2, 0.05, 0.1, 12.0, 0.05), off(), mix=0.25, width=0.7)
row(C, "LoFi Drum Melt", sec(1.0, 0.15, 0.5, 14.0, 0.3, "Random"), sec(0.8, 0.15, 0.5, 18.0, 0.25, "Triangle"),
    mix=0.6, width=1.1, level=-2.0, sat=0.4, lpf=6000, vintage=True, limiter="Aggro")
row(C, "Parallel Drum Cloud", sec(0.25, 0.4, 0.6, 60.0, 0.5, tarv=True, react=0.5),
    sec(0.33, 0.35, 0.6, 75.0, 0.5, "Triangle"), mix=0.3, width=1.5, hpf=150)
row(C, "Percussion Carousel", sec(1.2, 0.08, 0.4, 10.0, 0.2, pan=-0.6),
    sec(1.45, 0.07, 0.4, 12.0, 0.2, "Triangle", pan=0.6), mix=0.55, width=1.4)
row(C, "Snare Width Pop", sec(0.5, 0.06, 0.3, 14.0, 0.1, pan=-0.5),
    sec(0.6, 0.06, 0.3, 19.0, 0.1, pan=0.5, phase=True), mix=0.4, width=1.55, tilt=1.5, hpf=180)
row(C, "Tom Galaxy", sec(0.2, 0.35, 0.5, 120.0, 0.6, tarv=True), sec(0.27, 0.3, 0.5, 150.0, 0.6, "Triangle"),
    mix=0.35, width=1.5, depth=1.0, lpf=8000)

C = "Factory"  # everyday starting points
row(C, "Clean Doubler", sec(0.3, 0.05, 0.2, 18.0, 0.05, pan=-0.4), sec(0.38, 0.05, 0.2, 26.0, 0.05, pan=0.4),
    mix=0.45, width=1.2)
row(C, "Default Big Tarv", sec(rate=0.1, depth=1.0, detune=0.5, space=5.0, swirl=0.1, tarv=True),
    sec(0.23, 1.0, 0.5, 16.0, 0.23, "Triangle", tarv=True), mix=1.0, width=1.25, level=-2.0)
row(C, "Big Stereo Bloom", sec(0.2, 0.6, 0.6, 15.0, 0.35, tarv=True, react=0.3, pan=-0.5),
    sec(0.27, 0.55, 0.6, 21.0, 0.35, "Triangle", tarv=True, react=0.3, pan=0.5), mix=0.6, width=1.6)
row(C, "Instant Width", sec(0.35, 0.08, 0.3, 11.0, 0.08, pan=-0.8),
    sec(0.42, 0.08, 0.3, 15.0, 0.08, pan=0.8, phase=True), mix=0.4, width=1.5)
row(C, "Micro Shift", sec(0.15, 0.04, 0.15, 9.0, 0.05, pan=-0.5), sec(0.19, 0.04, 0.15, 12.0, 0.05, pan=0.5),
    mix=0.35, width=1.15)
row(C, "Mono Friendly", sec(0.4, 0.18, 0.25, 8.0, 0.1), sec(0.5, 0.15, 0.25, 11.0, 0.1),
    mix=0.45, width=0.8)
row(C, "Soft Glue", sec(0.22, 0.12, 0.3, 10.0, 0.15), sec(0.29, 0.1, 0.3, 13.0, 0.12, "Triangle"),
    mix=0.3, width=1.1, tilt=-0.5, sat=0.08)
row(C, "Subtle Liquid", sec(0.5, 0.15, 0.35, 8.0, 0.2, react=0.2), sec(0.62, 0.13, 0.35, 10.0, 0.18, "Triangle"),
    mix=0.4, width=1.2)
row(C, "Warm Helper", sec(0.45, 0.18, 0.3, 9.0, 0.12, "Triangle"), sec(0.55, 0.15, 0.3, 11.0, 0.1),
    mix=0.45, width=1.1, tilt=-1.5, sat=0.12, lpf=11000, vintage=True)
row(C, "Wide Boi", sec(0.3, 0.35, 0.6, 14.0, 0.3, tarv=True, pan=-0.9),
    sec(0.4, 0.3, 0.6, 19.0, 0.3, "Triangle", tarv=True, pan=0.9, phase=True), mix=0.6, width=1.9, level=-2.0)

C = "Feedbackers"  # high swirl (feedback) with the limiter guarding the output
row(C, "Almost Runaway", sec(0.15, 0.4, 0.5, 40.0, 0.97), sec(0.19, 0.35, 0.5, 55.0, 0.95, "Triangle"),
    mix=0.6, width=1.3, level=-9.0, lpf=9000)
row(C, "BBD Feedback Duel", sec(0.4, 0.25, 0.4, 30.0, 0.78, "Triangle", pan=-0.7),
    sec(0.47, 0.25, 0.4, 38.0, 0.82, "Triangle", pan=0.7), mix=0.6, width=1.4, level=-4.5, sat=0.15,
    lpf=6500, vintage=True)
row(C, "Controlled Madness", sec(0.8, 0.3, 0.7, 60.0, 0.9, "Random", react=0.4),
    sec(0.6, 0.3, 0.7, 85.0, 0.88, "Saw"), mix=0.55, width=1.4, level=-7.0, sat=0.2, limiter="Aggro")
row(C, "Dark Infinite-ish", sec(0.06, 0.6, 0.5, 180.0, 0.97), sec(0.08, 0.55, 0.5, 240.0, 0.96),
    mix=0.6, width=1.4, level=-11.0, tilt=-3.0, lpf=2800)
row(C, "Noisy Cloud Return", sec(0.5, 0.35, 0.8, 90.0, 0.85, "Random", tarv=True, react=0.7),
    sec(0.65, 0.3, 0.8, 120.0, 0.82, "Random"), mix=0.55, width=1.5, level=-10.0, sat=0.1, hpf=200)
row(C, "Radio Feedbacker", sec(0.7, 0.2, 0.4, 45.0, 0.88), sec(0.9, 0.18, 0.4, 60.0, 0.85, "Triangle"),
    mix=0.65, width=0.8, level=-3.5, sat=0.3, hpf=350, lpf=3200)
row(C, "Safe Feedback Bloom", sec(0.25, 0.4, 0.5, 35.0, 0.7, tarv=True, react=0.3),
    sec(0.32, 0.35, 0.5, 48.0, 0.66, "Triangle"), mix=0.5, width=1.3, level=-1.5)
row(C, "Space Looper Tarv", sec(0.1, 0.3, 0.4, 360.0, 0.92, tarv=True, pan=-0.4),
    sec(0.13, 0.3, 0.4, 470.0, 0.9, tarv=True, pan=0.4), mix=0.5, width=1.5, level=-10.0, lpf=7000)
row(C, "Swirl Monster 99", sec(0.3, 0.5, 0.7, 25.0, 0.99, "Saw"), sec(0.37, 0.45, 0.7, 33.0, 0.99, "Triangle"),
    mix=0.6, width=1.5, level=-9.0, lpf=8000)
row(C, "Velvet Feedback Pad", sec(0.12, 0.6, 0.6, 70.0, 0.8, tarv=True, react=0.5),
    sec(0.17, 0.55, 0.6, 95.0, 0.78, "Triangle", tarv=True), mix=0.65, width=1.4, level=-9.0, tilt=-2.0,
    lpf=6000)

C = "Guitar"
row(C, "Aloha Wobble", sec(5.2, 0.05, 0.1, 5.0, 0.05), off(), mix=0.9)
row(C, "Clean Strat Swim", sec(0.7, 0.22, 0.35, 8.0, 0.15), sec(0.85, 0.2, 0.35, 10.0, 0.15, "Triangle"),
    mix=0.5, width=1.3, tilt=1.0)
row(C, "Dirty Mono Chorus", sec(0.9, 0.2, 0.3, 7.0, 0.2, "Triangle"), off(),
    mix=0.55, width=0.4, level=1.5, sat=0.35, limiter="Aggro")
row(C, "Dream Arp", sec(0.3, 0.35, 0.5, 90.0, 0.55, tarv=True, react=0.4),
    sec(0.4, 0.3, 0.5, 130.0, 0.5, "Triangle"), mix=0.5, width=1.5, hpf=120)
row(C, "Funk Chop Tarv", sec(1.8, 0.1, 0.3, 6.0, 0.1, "Triangle", tarv=True), sec(2.2, 0.08, 0.3, 8.0, 0.1, tarv=True),
    mix=0.5, width=1.2, tilt=1.5, hpf=100)
row(C, "Guitar Cloud", sec(0.25, 0.45, 0.6, 40.0, 0.45, tarv=True, react=0.6),
    sec(0.33, 0.4, 0.6, 55.0, 0.45, "Triangle"), mix=0.6, width=1.5)
row(C, "Indie Warble", sec(2.6, 0.08, 0.4, 8.0, 0.15, "Triangle"), sec(1.9, 0.07, 0.4, 10.0, 0.12, "Random"),
    mix=0.6, width=1.15, sat=0.12, vintage=True)
row(C, "Shoegaze Width", sec(0.35, 0.7, 0.8, 30.0, 0.6, tarv=True, react=0.5, pan=-0.6),
    sec(0.45, 0.65, 0.8, 40.0, 0.6, "Triangle", tarv=True, pan=0.6), mix=0.7, width=1.8, level=-3.0, sat=0.15)
row(C, "Small Amp Spread", sec(0.5, 0.1, 0.25, 12.0, 0.08, pan=-0.5), sec(0.6, 0.1, 0.25, 17.0, 0.08, pan=0.5),
    mix=0.4, width=1.3, lpf=9000)
row(C, "Tape Pedal Thick", sec(0.6, 0.25, 0.4, 10.0, 0.2, "Triangle"), sec(0.72, 0.22, 0.4, 12.0, 0.18),
    mix=0.55, width=1.2, sat=0.25, lpf=8500, vintage=True)

C = "Keys & Synths"
row(C, "ARP Swirl", sec(0.4, 0.3, 0.5, 45.0, 0.55), sec(0.5, 0.28, 0.5, 60.0, 0.5, "Triangle", phase=True),
    mix=0.55, width=1.5)
row(C, "Crystal Keys", sec(0.6, 0.15, 0.6, 9.0, 0.15, react=0.3), sec(0.75, 0.13, 0.6, 11.0, 0.15, "Triangle"),
    mix=0.5, width=1.4, tilt=2.5, hpf=120)
row(C, "DX Glass", sec(0.9, 0.1, 0.65, 7.0, 0.12), sec(1.1, 0.09, 0.65, 9.0, 0.12),
    mix=0.5, width=1.35, tilt=2.0)
row(C, "Juno Cloud", sec(0.5, 0.3, 0.45, 7.0, 0.2, "Triangle", tarv=True, react=0.3),
    sec(0.83, 0.25, 0.45, 8.0, 0.2, "Triangle", tarv=True), mix=0.6, width=1.5)
row(C, "Mono Synth Stereo", sec(0.3, 0.15, 0.4, 14.0, 0.12, pan=-0.8),
    sec(0.37, 0.15, 0.4, 19.0, 0.12, "Triangle", pan=0.8, phase=True), mix=0.5, width=1.6)
row(C, "Organ Leslie-ish", sec(6.0, 0.04, 0.2, 5.0, 0.1, pan=-0.4), sec(0.8, 0.12, 0.2, 7.0, 0.1, pan=0.4),
    mix=0.7, width=1.4, sat=0.12)
row(C, "Pad Ocean", sec(0.07, 0.9, 0.6, 20.0, 0.4, tarv=True, react=0.5),
    sec(0.1, 0.85, 0.6, 28.0, 0.4, "Triangle", tarv=True), mix=0.7, width=1.6, lpf=12000)
row(C, "Pluck Halo", sec(0.45, 0.2, 0.5, 60.0, 0.45, react=0.4), sec(0.55, 0.18, 0.5, 85.0, 0.4, "Triangle"),
    mix=0.45, width=1.45, hpf=150)
row(C, "Rhodes Dream", sec(0.6, 0.25, 0.3, 9.0, 0.2, tarv=True), sec(4.5, 0.03, 0.3, 6.0, 0.1, "Triangle"),
    mix=0.55, width=1.35, tilt=-0.5)
row(C, "Wurlitzer Warmth", sec(0.55, 0.18, 0.3, 8.0, 0.15, "Triangle"), sec(5.0, 0.025, 0.3, 6.0, 0.1),
    mix=0.5, width=1.2, tilt=-1.0, sat=0.15, lpf=10000, vintage=True)

C = "Mix Tools"  # gentle, predictable helpers for buses and the mix
row(C, "Acoustic Width Tool", sec(0.3, 0.05, 0.25, 14.0, 0.05, pan=-0.6),
    sec(0.36, 0.05, 0.25, 19.0, 0.05, pan=0.6), mix=0.3, width=1.35, hpf=90)
row(C, "Backing Vox Glue", sec(0.4, 0.1, 0.35, 15.0, 0.12, react=0.2),
    sec(0.5, 0.09, 0.35, 21.0, 0.12, "Triangle"), mix=0.35, width=1.3, tilt=0.5, sat=0.05, hpf=150)
row(C, "Bright Edge Widen", sec(0.5, 0.08, 0.35, 10.0, 0.1, pan=-0.6), sec(0.6, 0.08, 0.35, 13.0, 0.1, pan=0.6),
    mix=0.4, width=1.5, tilt=3.0, hpf=400)
row(C, "Dark Side Thick", sec(0.35, 0.25, 0.4, 14.0, 0.2, "Triangle", tarv=True), sec(0.42, 0.22, 0.4, 18.0, 0.18),
    mix=0.4, width=1.3, depth=1.0, tilt=-2.5, lpf=5000)
row(C, "Highpassed Motion", sec(0.6, 0.2, 0.4, 10.0, 0.2), sec(0.75, 0.18, 0.4, 13.0, 0.2, "Triangle"),
    mix=0.5, width=1.4, hpf=300)
row(C, "Lowpassed Thickener", sec(0.4, 0.22, 0.35, 12.0, 0.15, "Triangle", tarv=True),
    sec(0.5, 0.2, 0.35, 15.0, 0.15), mix=0.45, width=1.2, lpf=3500)
row(C, "Master Tiny Lift", sec(0.2, 0.03, 0.15, 9.0, 0.03), sec(0.24, 0.03, 0.15, 12.0, 0.03),
    mix=0.15, width=1.08, tilt=0.3)
row(C, "Mono To Stereo Soft", sec(0.3, 0.07, 0.3, 12.0, 0.08, pan=-0.7),
    sec(0.37, 0.07, 0.3, 17.0, 0.08, "Triangle", pan=0.7), mix=0.4, width=1.25)
row(C, "Parallel Width Tool", sec(0.35, 0.1, 0.35, 13.0, 0.1, pan=-0.8),
    sec(0.42, 0.1, 0.35, 17.0, 0.1, pan=0.8, phase=True), mix=0.5, width=1.7)
row(C, "Vintage Safety Net", sec(0.3, 0.08, 0.2, 9.0, 0.05, "Triangle"), off(),
    mix=0.25, width=1.05, level=-0.5, sat=0.06, vintage=True)

C = "Rhythmic BPM"  # both sections locked to the host tempo
row(C, "BPM Motion Width", sec(depth=0.12, detune=0.3, space=10.0, swirl=0.15, pan=-0.6, bpm="1/4"),
    sec(depth=0.15, detune=0.3, space=13.0, swirl=0.15, pan=0.6, bpm="1/2"), mix=0.5, width=1.5)
row(C, "Dotted Eighth Wash", sec(depth=0.1, detune=0.45, space=40.0, swirl=0.5, wave="Triangle", tarv=True,
                                 react=0.3, bpm="1/8D"),
    sec(depth=0.1, detune=0.45, space=55.0, swirl=0.45, wave="Triangle", phase=True, bpm="1/8D"),
    mix=0.55, width=1.4)
row(C, "Fast Square Chop", sec(depth=0.03, detune=0.2, space=6.0, swirl=0.2, wave="Square", bpm="1/16"),
    sec(depth=0.03, detune=0.2, space=8.0, swirl=0.2, wave="Square", phase=True, bpm="1/16"),
    mix=0.6, width=1.3, sat=0.1)
row(C, "One Bar Slow Sea", sec(depth=0.35, detune=0.5, space=14.0, swirl=0.35, tarv=True, react=0.3, bpm="1 Bar"),
    sec(depth=0.3, detune=0.5, space=19.0, swirl=0.35, wave="Triangle", bpm="1 Bar"), mix=0.6, width=1.5)
row(C, "Quarter Pulse", sec(depth=0.06, detune=0.25, space=8.0, swirl=0.1, wave="Triangle", bpm="1/4"),
    sec(depth=0.05, detune=0.25, space=10.0, swirl=0.1, bpm="1/4"), mix=0.5, width=1.3)
row(C, "Random Clock Garden", sec(depth=0.05, detune=0.5, space=12.0, swirl=0.3, wave="Random", bpm="1/8"),
    sec(depth=0.08, detune=0.5, space=16.0, swirl=0.3, wave="Random", bpm="1/4"), mix=0.55, width=1.4)
row(C, "Sixteenth Flicker", sec(depth=0.025, detune=0.3, space=5.0, swirl=0.15, wave="Triangle", bpm="1/16"),
    sec(depth=0.025, detune=0.3, space=7.0, swirl=0.15, bpm="1/16"), mix=0.5, width=1.4, hpf=200)
row(C, "Syncopated Tri", sec(depth=0.06, detune=0.3, space=9.0, swirl=0.15, wave="Triangle", bpm="1/8D"),
    sec(depth=0.08, detune=0.3, space=12.0, swirl=0.15, wave="Triangle", bpm="1/4D"), mix=0.5, width=1.35)
row(C, "Triplet Flutter", sec(depth=0.03, detune=0.3, space=6.0, swirl=0.12, bpm="1/8T"),
    sec(depth=0.05, detune=0.3, space=8.0, swirl=0.12, wave="Triangle", bpm="1/4T"), mix=0.55, width=1.3)
row(C, "Two Bar Drift", sec(depth=0.5, detune=0.5, space=16.0, swirl=0.3, tarv=True, bpm="2 Bars"),
    sec(depth=0.45, detune=0.5, space=22.0, swirl=0.3, wave="Triangle", bpm="2 Bars"), mix=0.6, width=1.5)

C = "Space & Width"  # longer spaces and swirl for room-like tails, wide images
row(C, "Bathroom Satellite", sec(0.4, 0.12, 0.4, 30.0, 0.45), sec(0.5, 0.12, 0.4, 44.0, 0.42, "Triangle"),
    mix=0.45, width=1.35, hpf=150, lpf=9000)
row(C, "Cathedral Chorus", sec(0.15, 0.5, 0.6, 190.0, 0.72, tarv=True, react=0.5),
    sec(0.2, 0.45, 0.6, 260.0, 0.7, "Triangle", tarv=True), mix=0.55, width=1.6, level=-2.5, lpf=8000)
row(C, "Cloud Tunnel", sec(0.2, 0.45, 0.6, 120.0, 0.65, react=0.6), sec(0.26, 0.4, 0.6, 160.0, 0.62, "Triangle"),
    mix=0.6, width=1.5, level=-2.0, tilt=-1.0, lpf=6000)
row(C, "Endless Plate Fake", sec(0.3, 0.3, 0.7, 70.0, 0.88, tarv=True, react=0.7),
    sec(0.37, 0.28, 0.7, 95.0, 0.86, "Triangle"), mix=0.5, width=1.6, level=-10.0, hpf=180, lpf=9000)
row(C, "Halo Pad Aux", sec(0.18, 0.55, 0.6, 45.0, 0.55, tarv=True, react=0.5),
    sec(0.24, 0.5, 0.6, 62.0, 0.5, "Triangle", tarv=True), mix=1.0, width=1.7, level=-4.0, hpf=220)
row(C, "Hazy Chamber", sec(0.35, 0.3, 0.5, 60.0, 0.6, "Triangle"), sec(0.42, 0.28, 0.5, 80.0, 0.58),
    mix=0.5, width=1.4, sat=0.1, lpf=7000, vintage=True)
row(C, "Nebula Spread", sec(0.12, 0.6, 0.8, 35.0, 0.5, tarv=True, react=0.6, pan=-0.7),
    sec(0.16, 0.55, 0.8, 48.0, 0.5, "Triangle", tarv=True, pan=0.7), mix=0.65, width=1.85, level=-3.0)
row(C, "Small Room Motion", sec(0.45, 0.1, 0.3, 20.0, 0.3), sec(0.55, 0.1, 0.3, 28.0, 0.28),
    mix=0.4, width=1.25)
row(C, "Wide Canyon", sec(0.1, 0.35, 0.5, 300.0, 0.65, pan=-0.8), sec(0.13, 0.3, 0.5, 410.0, 0.62, "Triangle", pan=0.8),
    mix=0.45, width=1.7, level=-1.0, lpf=9000)

C = "Studio Doublers"  # small depths, doubling-length spaces, sections spread apart
row(C, "ADT Velvet", sec(0.6, 0.06, 0.2, 24.0, 0.05, pan=-0.3), sec(0.7, 0.05, 0.2, 32.0, 0.05, pan=0.3),
    mix=0.45, width=1.2, tilt=-0.5)
row(C, "Glossy Doubler", sec(0.35, 0.07, 0.3, 18.0, 0.08, react=0.2, pan=-0.5),
    sec(0.42, 0.07, 0.3, 25.0, 0.08, "Triangle", pan=0.5), mix=0.45, width=1.3, tilt=1.5)
row(C, "Lazy Tape Stack", sec(0.2, 0.15, 0.35, 28.0, 0.1, "Triangle"), sec(0.24, 0.13, 0.35, 38.0, 0.1),
    mix=0.5, width=1.2, sat=0.1, lpf=10000, vintage=True)
row(C, "Nashville Double", sec(0.5, 0.04, 0.3, 14.0, 0.05, pan=-0.6), sec(0.58, 0.04, 0.3, 20.0, 0.05, pan=0.6),
    mix=0.45, width=1.35, tilt=2.0, hpf=100)
row(C, "Pop Vox Width", sec(0.4, 0.06, 0.3, 16.0, 0.06, pan=-0.7), sec(0.48, 0.06, 0.3, 23.0, 0.06, pan=0.7),
    mix=0.4, width=1.4, tilt=1.0, hpf=120)
row(C, "Slap Choir", sec(0.3, 0.1, 0.5, 95.0, 0.15, react=0.5), sec(0.37, 0.1, 0.5, 125.0, 0.15, "Triangle"),
    mix=0.4, width=1.4, hpf=150)
row(C, "Stereo Micro Spread", sec(0.25, 0.03, 0.15, 8.0, 0.03, pan=-0.7), sec(0.3, 0.03, 0.15, 12.0, 0.03, pan=0.7),
    mix=0.35, width=1.25)
row(C, "Tape Double 30 IPS", sec(0.9, 0.04, 0.2, 26.0, 0.06, "Triangle"), sec(1.1, 0.03, 0.2, 34.0, 0.06),
    mix=0.45, width=1.2, level=1.0, sat=0.08, lpf=14000, vintage=True)
row(C, "Thick Center Double", sec(0.3, 0.08, 0.35, 20.0, 0.08), sec(0.37, 0.08, 0.35, 28.0, 0.08, "Triangle"),
    mix=0.45, width=0.8, depth=0.5)
row(C, "Vocal Double Left Right", sec(0.45, 0.05, 0.25, 18.0, 0.05, pan=-0.9),
    sec(0.52, 0.05, 0.25, 26.0, 0.05, pan=0.9), mix=0.5, width=1.45, hpf=100)

C = "Vintage & LoFi"  # vintage stage on, saturation, darker tops
row(C, "Aged Ensemble", sec(0.4, 0.4, 0.6, 12.0, 0.25, "Triangle", tarv=True, react=0.3),
    sec(0.55, 0.35, 0.6, 15.0, 0.22, "Triangle"), mix=0.55, width=1.3, tilt=-1.0, sat=0.15, lpf=9000, vintage=True)
row(C, "AM Radio Swim", sec(0.5, 0.2, 0.4, 10.0, 0.2), off(),
    mix=0.7, width=0.2, level=4.0, sat=0.35, hpf=450, lpf=3000, vintage=True)
row(C, "Broken BBD", sec(1.5, 0.12, 0.8, 14.0, 0.45, "Random"), sec(1.1, 0.12, 0.8, 18.0, 0.4, "Random"),
    mix=0.6, width=1.2, level=-1.0, sat=0.3, lpf=6000, vintage=True)
row(C, "Cassette Chorus", sec(0.6, 0.15, 0.4, 9.0, 0.12), sec(4.0, 0.01, 0.4, 7.0, 0.08, "Random"),
    mix=0.55, width=1.15, tilt=-1.0, sat=0.2, lpf=9000, vintage=True)
row(C, "Cheap Plastic Chorus", sec(1.2, 0.15, 0.3, 6.0, 0.15, "Triangle"), off(),
    mix=0.5, tilt=1.0, sat=0.25, hpf=120, lpf=5500, vintage=True)
row(C, "Dark Tape Curl", sec(0.25, 0.3, 0.4, 15.0, 0.2), sec(0.31, 0.28, 0.4, 19.0, 0.2, "Triangle"),
    mix=0.55, width=1.2, tilt=-3.0, sat=0.2, lpf=4000, vintage=True)
row(C, "Dusty Rack", sec(0.7, 0.15, 0.35, 8.0, 0.12, "Triangle", pan=-0.5),
    sec(0.85, 0.15, 0.35, 10.0, 0.12, "Triangle", pan=0.5), mix=0.5, width=1.3, sat=0.12, lpf=11000, vintage=True)
row(C, "Oil Can Choir", sec(3.5, 0.05, 0.35, 35.0, 0.55, react=0.6), sec(2.8, 0.05, 0.35, 45.0, 0.5, "Triangle"),
    mix=0.6, width=1.2, level=-1.0, sat=0.2, lpf=5000, vintage=True)
row(C, "Rusty Mod Box", sec(1.4, 0.1, 0.45, 9.0, 0.25, "Saw"), sec(0.9, 0.05, 0.45, 11.0, 0.2, "Square"),
    mix=0.55, width=1.1, level=-2.0, sat=0.4, lpf=7000, vintage=True, limiter="Aggro")
row(C, "Warbling VHS", sec(0.8, 0.15, 0.7, 12.0, 0.2, "Random"), sec(0.3, 0.25, 0.7, 15.0, 0.18),
    mix=0.65, width=1.15, tilt=-1.5, sat=0.22, lpf=6500, vintage=True)

C = "Vocals"  # high-passed wet signal, gentle amounts, widening that survives mono
row(C, "Adlib Ghosts", sec(0.3, 0.2, 0.6, 80.0, 0.5, react=0.5), sec(0.38, 0.18, 0.6, 110.0, 0.45, "Triangle"),
    mix=0.4, width=1.6, hpf=250, lpf=9000)
row(C, "Airy Hook Widener", sec(0.45, 0.06, 0.35, 15.0, 0.08, pan=-0.6), sec(0.54, 0.06, 0.35, 21.0, 0.08, pan=0.6),
    mix=0.4, width=1.45, tilt=2.5, hpf=160)
row(C, "Ballad Halo", sec(0.25, 0.2, 0.45, 45.0, 0.4, tarv=True, react=0.4),
    sec(0.32, 0.18, 0.45, 62.0, 0.38, "Triangle"), mix=0.35, width=1.4, hpf=140)
row(C, "Choir Blanket", sec(0.2, 0.35, 0.7, 25.0, 0.3, tarv=True, react=0.75),
    sec(0.27, 0.32, 0.7, 33.0, 0.3, "Triangle", tarv=True, react=0.7), mix=0.6, width=1.5, tilt=-0.5)
row(C, "Dark Verse Double", sec(0.35, 0.05, 0.25, 20.0, 0.06), sec(0.42, 0.05, 0.25, 28.0, 0.06),
    mix=0.4, width=1.15, tilt=-2.0, lpf=8000)
row(C, "Lead Vox Silk", sec(0.5, 0.04, 0.2, 12.0, 0.05), sec(0.6, 0.04, 0.2, 16.0, 0.05),
    mix=0.25, width=1.15, tilt=1.0, hpf=120)
row(C, "Rap Stack Tight", sec(0.6, 0.03, 0.2, 10.0, 0.03, pan=-0.5), sec(0.7, 0.03, 0.2, 14.0, 0.03, pan=0.5),
    mix=0.35, width=1.2, hpf=150)
row(C, "Telephone Pair", sec(0.5, 0.06, 0.3, 16.0, 0.1, pan=-0.5), sec(0.6, 0.06, 0.3, 22.0, 0.1, pan=0.5),
    mix=0.7, width=1.1, level=4.0, sat=0.2, hpf=500, lpf=3400)
row(C, "Vocal Swarm", sec(0.4, 0.3, 0.9, 22.0, 0.35, "Triangle", tarv=True, react=0.9),
    sec(0.5, 0.28, 0.9, 29.0, 0.35, tarv=True, react=0.85), mix=0.65, width=1.6, level=-1.5, hpf=120)
row(C, "Whisper Doubler", sec(0.3, 0.04, 0.2, 22.0, 0.04, pan=-0.4), sec(0.36, 0.04, 0.2, 30.0, 0.04, pan=0.4),
    mix=0.4, width=1.3, tilt=1.5, hpf=180)

# The initial state of every instance, value texts exactly as shipped.
DEFAULT_TEXTS = {
    "bypassOn": "0.0", "powerOne": "1.0", "phaseOne": "0.0", "timeOne": "0.0", "waveformOne": "0",
    "tarvOne": "1.0", "rateOne": "0.1", "rateBpmOne": "0.666667", "depthOne": "1.0000",
    "detuneOne": "0.5", "reactOne": "0.0", "spaceOne": "5.0", "swirlOne": "0.1000", "panOne": "0.0",
    "levelOne": "0.0", "powerTwo": "1.0", "phaseTwo": "0.0", "timeTwo": "0.0", "waveformTwo": "1",
    "tarvTwo": "0.0", "rateTwo": "0.460940", "rateBpmTwo": "0.666667", "depthTwo": "1.0000",
    "detuneTwo": "0.5", "reactTwo": "0.0", "spaceTwo": "16.0", "swirlTwo": "0.2300", "panTwo": "0.0",
    "levelTwo": "0.0", "level": "0.0", "mix": "1.0", "depth": "0.0", "tilt": "0.0", "sat": "0.0",
    "width": "1.0", "hpf": "0.0", "lpf": "20001.0", "vintage": "0.0", "safeLimiterMode": "1",
}

CATEGORY_COUNTS = {
    "Bass": 9, "Classic Chorus": 10, "Creative FX": 10, "Drums": 10, "Factory": 11, "Feedbackers": 10,
    "Guitar": 10, "Keys & Synths": 10, "Mix Tools": 10, "Rhythmic BPM": 10, "Space & Width": 9,
    "Studio Doublers": 10, "Vintage & LoFi": 10, "Vocals": 10,
}

# Other embedded files, for the resource-name check.
OTHER_RESOURCE_FILES = [
    "Tarvolo_BG.png", "Tarvolo_KNOB_BLUE.png", "Tarvolo_KNOB_AZZURRO.png", "Tarvolo_KNOB_SKYBLUE.png",
    "Tarvolo_SLIDER_AZZURRO.png", "Tarvolo_SLIDER_SKYBLUE.png", "MORV_KNOB_WHITE.png",
    "JostBlack.ttf", "MontserratBold.ttf", "MontserratLight.ttf", "MontserratMedium.ttf",
]

MIN_FILE_BYTES = 1474
MAX_FILE_BYTES = 1517

# ---------------------------------------------------------------------------------------------
# Value texts


def quantise(value, interval, start=0.0):
    return start + round((value - start) / interval) * interval


def trim_number(value, decimals):
    """Fixed-point text without trailing zeros, keeping one decimal ("0.5", "12.0", "-1.25")."""
    text = "%.*f" % (decimals, value)
    if "." in text:
        text = text.rstrip("0")
        if text.endswith("."):
            text += "0"
    if text.startswith("-") and float(text) == 0.0:
        text = text[1:]
    return text


def value_text(pid, value):
    spec = SPECS[pid]
    kind = spec[0]
    if kind == "bool":
        return "1.0" if value else "0.0"
    if kind == "choice":
        return "%d" % value
    if kind == "hpf":
        return "%.1f" % (0 if value < 10 else min(round(value), 20000))
    if kind == "lpf":
        return "%.1f" % (LPF_OFF if value > 20000 else max(round(value), 10))
    _, start, _, interval, decimals = spec
    return trim_number(quantise(value, interval, start), decimals)


def preset_texts(category, name, values):
    if (category, name) == ("Factory", "Default"):
        return dict(DEFAULT_TEXTS)
    return {pid: value_text(pid, values[pid]) for pid in FILE_IDS}


def file_bytes(category, name, texts):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>']
    if (category, name) == ("Factory", "Default"):
        lines.append("")
    lines.append("<TarvoloParams>")
    lines += ['  <PARAM id="%s" value="%s"/>' % (pid, texts[pid]) for pid in FILE_IDS]
    lines.append("</TarvoloParams>")
    return ("\n".join(lines) + "\n").encode("utf-8")


# ---------------------------------------------------------------------------------------------
# Checks

class CheckFailed(Exception):
    pass


def require(condition, message):
    if not condition:
        raise CheckFailed(message)


def check_value(where, pid, text):
    spec = SPECS[pid]
    kind = spec[0]
    v = float(text)
    require(math.isfinite(v), "%s %s: not finite" % (where, pid))
    if kind == "bool":
        require(text in ("0.0", "1.0"), "%s %s: switch must be 0.0 or 1.0" % (where, pid))
    elif kind == "choice":
        require(text.isdigit() and 0 <= int(text) <= spec[1], "%s %s: bad choice %s" % (where, pid, text))
    elif kind == "hpf":
        require(v == 0 or (10 <= v <= 20000 and v == round(v)), "%s hpf: %s" % (where, text))
    elif kind == "lpf":
        require(v == LPF_OFF or (10 <= v <= 20000 and v == round(v)), "%s lpf: %s" % (where, text))
    else:
        _, start, end, interval, _ = spec
        require(start <= v <= end, "%s %s: %s outside %g..%g" % (where, pid, text, start, end))
        steps = (v - start) / interval
        require(abs(steps - round(steps)) < 1e-6, "%s %s: %s off the %g interval" % (where, pid, text, interval))
    return v


def check_design(category, name, v):
    """Rules every preset of a category keeps, so a table edit cannot drift off its name."""
    where = category + "/" + name
    both = ("One", "Two")
    on = [s for s in both if v["power" + s] > 0.5]
    require(on, where + ": both sections off")
    if category == "Bass":
        require(v["hpf"] == 0, where + ": bass presets keep the high-pass off")
        require(v["width"] <= 1.15, where + ": bass width too large")
        require(all(v["detune" + s] <= 0.25 for s in both), where + ": bass detune too high")
    if category == "Rhythmic BPM":
        require(all(v["time" + s] == 1.0 for s in both), where + ": tempo sync must be on")
        named = {"Quarter": ["1/4"], "Dotted Eighth": ["1/8D"], "Sixteenth": ["1/16"], "One Bar": ["1 Bar"],
                 "Two Bar": ["2 Bars"], "Triplet": [d for d in SUBDIVISIONS if d.endswith("T")]}
        for word, divisions in named.items():
            if name.startswith(word):
                for s in both:
                    index = round(v["rateBpm" + s] * 18)
                    require(SUBDIVISIONS[index] in divisions, where + ": division does not match the name")
    if category == "Feedbackers":
        require(all(v["swirl" + s] >= 0.6 for s in both), where + ": feedbackers need high swirl")
    if category == "Vintage & LoFi":
        require(v["vintage"] == 1.0 and v["sat"] > 0.0, where + ": vintage on and some saturation")
    if "Highpassed" in name:
        require(v["hpf"] > 0, where + ": high-pass expected")
    if "Lowpassed" in name:
        require(v["lpf"] < LPF_OFF, where + ": low-pass expected")
    if name in ("Mono Friendly", "Mono To Stereo Soft", "Mono Moon", "Kick Safe Doubler"):
        require(v["width"] <= 1.3, where + ": width too large for a mono-safe preset")
    if name == "Random Clock Garden":
        require(all(v["waveform" + s] == WAVEFORMS.index("Random") for s in both), where + ": Random shape")
    if "Tarv" in name:
        require(any(v["tarv" + s] == 1.0 for s in on), where + ": tarv expected")
    if category != "Rhythmic BPM":
        require(all(v["time" + s] == 0.0 for s in both), where + ": free rate expected")


CPP_KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
char16_t char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export extern false
float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr operator or
or_eq private protected public register reinterpret_cast requires return short signed sizeof static
static_assert static_cast struct switch template this thread_local throw true try typedef typeid typename
union unsigned using virtual void volatile wchar_t while xor xor_eq""".split())

ALNUM = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")


def documented_resource_name(file_name):
    """Spaces and dots become "_", every other character that is not a letter, digit or "_" goes."""
    return "".join("_" if c in " ." else c for c in file_name if c in " ._" or c in ALNUM)


def builder_resource_names(file_names):
    """Names as the framework's resource builder makes them, in the order the files are added."""
    names = []
    for file_name in file_names:
        base = documented_resource_name(file_name)
        if not base:
            base = "unknown"
        if base[0].isdigit():
            base = "_" + base
        if base in CPP_KEYWORDS:
            base += "_"
        name, suffix = base, 2
        while name in names:
            name, suffix = base + str(suffix), suffix + 1
        names.append(name)
    return names


def resource_hash(name, multiplier=31):
    h = 0
    for b in name.encode("utf-8"):
        if b >= 128:
            b -= 256
        h = (multiplier * h + b) & 0xFFFFFFFF
    return h


def check_resource_names(file_names):
    built = builder_resource_names(file_names)
    for file_name, name in zip(file_names, built):
        require(name == documented_resource_name(file_name),
                "resource name of %r is %r, not the documented form" % (file_name, name))
    require(len(set(built)) == len(built), "resource names collide")
    hashes = [resource_hash(n) for n in built]
    require(len(set(hashes)) == len(hashes), "resource name hashes collide")
    return built


def build_all():
    categories = [c for c, _, _ in PRESETS]
    require(categories == sorted(categories, key=list(CATEGORY_COUNTS).index), "rows out of category order")
    counts = {}
    for category, _, _ in PRESETS:
        counts[category] = counts.get(category, 0) + 1
    counts["Factory"] = counts.get("Factory", 0) + 1  # the default row
    require(counts == CATEGORY_COUNTS, "category counts differ: %r" % counts)

    rows = PRESETS + [("Factory", "Default", None)]
    require(len({n for _, n, _ in rows}) == len(rows), "preset names repeat")
    require(len(rows) == 139, "expected 139 presets, have %d" % len(rows))

    files = []
    for category, name, values in rows:
        where = category + "/" + name
        texts = preset_texts(category, name, values)
        require(list(texts) == FILE_IDS, where + ": parameter order")
        if values is not None:  # the default keeps its shipped texts, checked by the tests
            check_design(category, name, {pid: check_value(where, pid, texts[pid]) for pid in FILE_IDS})
        data = file_bytes(category, name, texts)
        require(MIN_FILE_BYTES <= len(data) <= MAX_FILE_BYTES,
                "%s: %d bytes, outside %d..%d" % (where, len(data), MIN_FILE_BYTES, MAX_FILE_BYTES))
        files.append((category, name, data))

    default_bytes = files[-1][2]
    require(len(default_bytes) == 1517, "Default must be 1517 bytes, is %d" % len(default_bytes))

    check_resource_names([name + ".olv" for _, name, _ in files] + OTHER_RESOURCE_FILES)
    return files


def main(argv):
    try:
        files = build_all()
    except CheckFailed as failure:
        print("make_factory_presets: " + str(failure), file=sys.stderr)
        return 1

    sizes = [len(d) for _, _, d in files]
    print("%d presets, %d..%d bytes" % (len(files), min(sizes), max(sizes)))
    if "--check" in argv:
        return 0

    wanted = set()
    for category, name, data in files:
        path = PRESET_DIR / category / (name + ".olv")
        wanted.add(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        if not path.exists() or path.read_bytes() != data:
            path.write_bytes(data)
    for stale in PRESET_DIR.rglob("*.olv"):
        if stale not in wanted:
            stale.unlink()
            print("removed " + str(stale.relative_to(ROOT)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
