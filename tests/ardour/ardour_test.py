#!/usr/bin/env python3
"""Morvex in a real host: Ardour 7, headless, scans the built module, inserts it on a stereo
track, sets its ten parameters, bounces the track and saves; the bounce must equal our own
host's rendering of the same file, the deactivated plug-in must hand the input back, and the
parameter values must come back when Ardour re-opens the session.

Then the same for the LV2 bundle: Ardour inserts it by its URI, lists the bundle's presets
and loads one, bounces it (bypassed: the input exactly; active: bit for bit what lv2apply
renders), saves its controls by symbol,
and renders the session again after the test has set all ten controls by symbol in the
saved session, bit for bit as lv2apply renders those values.

Ardour 7.3 sometimes crashes while closing a session or exiting after its work is done, so
each run is judged by the lines it printed, runs under `timeout` and is tried again once
(the export, which also hangs now and then, twice). Exits 77 (skipped) when Ardour is not
installed, unless MORVEX_REQUIRE_ARDOUR=1.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from lv2_hosts_test import bundle_presets  # noqa: E402  (the bundle's presets as written)

# What a host must see: the names are written out here, not taken from the module's own
# table, so that a wrong name in the module fails.
NAMES = ["Pre Amp", "Shape", "Disto", "Cutoff", "Resonance", "Mode", "Env", "Env Atk", "Env Dec", "Post Amp"]
# Every value differs from its default, so a parameter that is lost or not applied shows.
# Mode 0.5 selects the band-pass output; Env and Resonance make the filter move and ring.
VALUES = ["0.35", "0.3", "0.25", "0.3", "0.6", "0.5", "0.4", "0.9", "0.99", "0.8"]
DEFAULTS = ["0.2", "0", "0.1", "1", "0", "0", "0", "1", "0.95", "0.5"]
# How far the audio must move when one of the values goes back to its default.
AUDIBLE = "1e-3"
UNIQUE_ID = str(0x54774D76)  # 'TwMv', as Ardour lists LXVST plug-ins
RATE = 48000
SECONDS = "2.0"
TOLERANCE = "1e-6"
# Ardour 7.3 writes session times in superclock ticks ("a" prefix), 282240000 per second.
SUPERCLOCK_PER_SECOND = 282240000
LV2_URI = "urn:tarnwick:morvex"
SYMBOLS = ["pre_amp", "shape", "disto", "cutoff", "resonance", "mode", "env", "env_atk", "env_dec", "post_amp"]
# VALUES through the LV2 ports: Mode is the mode's number there (2, band-pass).
LV2_VALUES = VALUES[:5] + ["2"] + VALUES[6:]
# Set by symbol in the saved session: again every value differs from the one before.
LV2_BY_SYMBOL = ["0.5", "0.1", "0.4", "0.15", "0.85", "4", "0.7", "0.6", "0.995", "0.6"]
LV2APPLY = shutil.which("lv2apply") or "/usr/bin/lv2apply"
SESSION = "morvex_test"
TRACK = "Input"
RUN_SECONDS = 60

ARDOUR_LIB = "/usr/lib/ardour7"
SCANNER = ARDOUR_LIB + "/ardour-vst-scanner"
LUA = shutil.which("ardour7-lua") or "/usr/bin/ardour7-lua"
EXPORT = shutil.which("ardour7-export") or "/usr/bin/ardour7-export"
HERE = os.path.dirname(os.path.abspath(__file__))


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, what, ok, detail=""):
        if ok:
            self.passed += 1
            print(f"PASS {what}" + (f": {detail}" if detail else ""))
        else:
            self.failed += 1
            print(f"FAIL {what}" + (f": {detail}" if detail else ""))
        sys.stdout.flush()
        return ok

    def finish(self):
        print(f"ardour: {self.passed} passed, {self.failed} failed")
        return 0 if self.failed == 0 else 1


def run(argv, env, seconds=RUN_SECONDS):
    started = time.monotonic()
    proc = subprocess.run(["timeout", "-k", "10", str(seconds)] + argv, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, errors="replace")
    return proc.returncode, proc.stdout.splitlines(), time.monotonic() - started


def run_ardour(what, argv, env, finished, before_retry=None, attempts=2):
    """Runs an Ardour program until it prints the line `finished`, at most `attempts` times.
    Returns its lines, or None. A FAILED line (or a Lua error) is the script's own verdict
    and is not retried."""
    for attempt in range(1, attempts + 1):
        if attempt > 1 and before_retry:
            before_retry()
        code, lines, took = run(argv, env)
        failed = [line for line in lines if line.startswith(("FAILED", "Error:"))]
        if not failed and any(line.startswith(finished) for line in lines):
            if code != 0:
                print(f"note: {what} printed all its results but exited with {code} (Ardour at exit)")
            print(f"{what}: {took:.1f} s")
            return lines
        print(f"{what}: attempt {attempt} exited with {code} after {took:.1f} s without '{finished}'; last lines:")
        for line in lines[-25:]:
            print("    " + line)
        if failed:
            break
    return None


def fields(lines, tag):
    return [line.split("\t")[1:] for line in lines if line.startswith(tag + "\t")]


def superclock(frames):
    return f"a{frames * SUPERCLOCK_PER_SECOND // RATE}"


def put_file_on_track(session_dir, left, right, frames):
    """Ardour's headless Lua has no import call: write the two mono sources and a region
    using them into the closed session, the region with its fades off so that it plays the
    file unchanged."""
    audio_dir = os.path.join(session_dir, "interchange", SESSION, "audiofiles")
    os.makedirs(audio_dir, exist_ok=True)
    shutil.copy(left, os.path.join(audio_dir, "input-L.wav"))
    shutil.copy(right, os.path.join(audio_dir, "input-R.wav"))

    path = os.path.join(session_dir, SESSION + ".ardour")
    tree = ET.parse(path)
    root = tree.getroot()
    next_id = int(root.get("id-counter"))

    def new_id():
        nonlocal next_id
        next_id += 1
        return str(next_id)

    sources = root.find("Sources")
    source_ids = []
    for name in ("input-L.wav", "input-R.wav"):
        source_ids.append(new_id())
        ET.SubElement(sources, "Source", {
            "name": name, "type": "audio", "flags": "", "id": source_ids[-1], "channel": "0", "origin": "",
            "natural-position": "a0", "take-id": "", "gain": "1"})

    def region(whole_file):
        return {
            "name": "input", "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0", "automatic": "0",
            "whole-file": whole_file, "import": "0", "external": "0", "sync-marked": "0", "left-of-split": "0",
            "right-of-split": "0", "hidden": "0", "position-locked": "0", "valid-transients": "0", "start": "a0",
            "length": f"{superclock(frames)}@a0", "sync-position": "a0", "ancestral-start": "a0",
            "ancestral-length": "a0@a0", "stretch": "1", "shift": "1", "layering-index": "0", "tags": "",
            "contents": "0", "envelope-active": "0", "default-fade-in": "0", "default-fade-out": "0",
            "fade-in-active": "0", "fade-out-active": "0", "scale-amplitude": "1", "id": new_id(), "type": "audio",
            "first-edit": "nothing", "source-0": source_ids[0], "source-1": source_ids[1],
            "master-source-0": source_ids[0], "master-source-1": source_ids[1], "channels": "2"}

    regions = root.find("Regions")
    if regions is None:
        regions = ET.SubElement(root, "Regions")
    ET.SubElement(regions, "Region", region("1"))
    playlist = next(p for p in root.find("Playlists") if p.get("name") == TRACK)
    ET.SubElement(playlist, "Region", region("0"))
    # The session range is what ardour7-export renders.
    locations = root.find("Locations")
    ET.SubElement(locations, "Location", {
        "id": new_id(), "name": "session", "start": "a0", "end": superclock(frames), "flags": "IsSessionRange",
        "locked": "0", "timestamp": str(int(time.time())), "cue": "0"})
    root.set("id-counter", str(next_id + 1))
    tree.write(path, encoding="UTF-8", xml_declaration=True)


def lv2_ports_saved(session_dir):
    """The plug-in's controls as Ardour saved them: symbol to value."""
    root = ET.parse(os.path.join(session_dir, SESSION + ".ardour")).getroot()
    for processor in root.iter("Processor"):
        if processor.get("unique-id") == LV2_URI or processor.get("name") == "Morvex":
            return processor, {port.get("symbol"): port.get("value") for port in processor.iter("Port")}
    return None, {}


def lv2_phase(args, env, work, pristine, stereo, checks, wav_tool):
    """The LV2 bundle in Ardour, against lv2apply on the same file."""
    if not checks.check("lv2apply is installed", os.access(LV2APPLY, os.X_OK), LV2APPLY):
        return
    # Ardour scans LV2_PATH; the bundle alone in it, as a copy like the VST module's.
    lv2_path = os.path.join(work, "lv2")
    shutil.copytree(args.lv2_bundle, os.path.join(lv2_path, "morvex.lv2"))
    env = dict(env, LV2_PATH=lv2_path)
    session_dir = os.path.join(work, SESSION + "-lv2")
    shutil.copytree(pristine, session_dir)

    def restore():
        shutil.rmtree(session_dir)
        shutil.copytree(pristine, session_dir)

    def lv2apply(values, out):
        command = [LV2APPLY, "-i", stereo, "-o", out]
        for symbol, value in zip(SYMBOLS, values):
            command += ["-c", symbol, value]
        code, lines, _ = run(command + [LV2_URI], env, 120)
        for line in lines:
            print("    " + line)
        return code == 0 and os.path.exists(out)

    lines = run_ardour("LV2: insert, set and bounce", [LUA, os.path.join(HERE, "process_session.lua"), session_dir,
                                                       SESSION, "LV2", LV2_URI] + LV2_VALUES, env, "SAVED", restore)
    if not checks.check("Ardour inserts the LV2 plug-in by its URI, bounces and saves", lines is not None):
        return
    plugin = fields(lines, "PLUGIN")
    checks.check("Ardour inserted Morvex by its URI", plugin and plugin[0][:2] == ["Morvex", LV2_URI], str(plugin))
    names = [name for _, name in fields(lines, "PARAM")][:10]
    checks.check("Ardour lists the ten controls first, in order", names == NAMES, str(names))
    presets = dict(bundle_presets(args.lv2_bundle))
    listed = [uri for uri, _ in fields(lines, "PRESET")]
    checks.check("Ardour lists the bundle's presets", listed and sorted(listed) == sorted(presets), str(listed))
    loaded = [float(value) for _, value in fields(lines, "PRESET_VALUE")][:10]
    wanted = [presets[listed[0]].get(symbol) for symbol in SYMBOLS] if listed and listed[0] in presets else []
    checks.check("loading a preset in Ardour sets its ten values",
                 len(loaded) == 10 and len(wanted) == 10 and
                 all(w is not None and abs(v - w) <= 1e-6 for v, w in zip(loaded, wanted)),
                 f"{listed[:1]}: {loaded} against {wanted}")

    def bounced(tag):
        found = fields(lines, tag)
        if not found or len(found[0]) != 3:
            print(f"    no stereo {tag} line: {found}")
            return None
        joined = os.path.join(work, "lv2-" + tag.lower() + ".wav")
        return joined if wav_tool("join", found[0][1], found[0][2], joined) else None

    inactive = bounced("BOUNCE_INACTIVE")
    checks.check("LV2: deactivated Morvex gives the input back exactly",
                 inactive is not None and wav_tool("compare", stereo, inactive, "0"))
    reference = os.path.join(work, "lv2apply.wav")
    rendered = lv2apply(LV2_VALUES, reference)
    active = bounced("BOUNCE_ACTIVE")
    checks.check("LV2: Ardour's bounce equals lv2apply's rendering exactly",
                 rendered and active is not None and wav_tool("compare", reference, active, "0"))

    processor, saved = lv2_ports_saved(session_dir)
    wanted = dict(zip(SYMBOLS, LV2_VALUES))
    checks.check("Ardour saved the ten controls by their symbols",
                 all(symbol in saved and abs(float(saved[symbol]) - float(wanted[symbol])) <= 1e-7
                     for symbol in SYMBOLS), str(saved))
    if processor is None:
        return
    # Every control set by symbol, as a host restores them from a session.
    path = os.path.join(session_dir, SESSION + ".ardour")
    tree = ET.parse(path)
    for candidate in tree.getroot().iter("Processor"):
        if candidate.get("id") == processor.get("id"):
            for port in candidate.iter("Port"):
                if port.get("symbol") in SYMBOLS:
                    port.set("value", LV2_BY_SYMBOL[SYMBOLS.index(port.get("symbol"))])
    tree.write(path, encoding="UTF-8", xml_declaration=True)

    lines = run_ardour("LV2: re-open", [LUA, os.path.join(HERE, "reload_session.lua"), session_dir, SESSION], env,
                       "RELOADED")
    restored = [float(value) for _, value in fields(lines or [], "VALUE")][:10]
    checks.check("the re-opened session has the values set by symbol",
                 len(restored) == 10 and all(abs(v - float(w)) <= 1e-7 for v, w in zip(restored, LV2_BY_SYMBOL)),
                 str(restored))
    reference = os.path.join(work, "lv2apply-by-symbol.wav")
    rendered = lv2apply(LV2_BY_SYMBOL, reference)
    exported = os.path.join(work, "lv2-export.wav")
    lines = run_ardour("LV2: export", [EXPORT, "-b", "float", "-o", exported, session_dir, SESSION], env, "* Done",
                       lambda: os.path.exists(exported) and os.remove(exported), attempts=3)
    checks.check("LV2: ardour7-export with the controls set by symbol equals lv2apply's rendering exactly",
                 rendered and lines is not None and os.path.exists(exported) and
                 wav_tool("compare", reference, exported, "0"))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--module", required=True, help="the built plug-in module")
    parser.add_argument("--wav-tool", required=True, help="the test's helper: signal, reference render, compare")
    parser.add_argument("--lv2-bundle", required=True, help="the built morvex.lv2 folder")
    parser.add_argument("--work", required=True, help="scratch folder, emptied first")
    args = parser.parse_args()

    missing = [tool for tool in (SCANNER, LUA, EXPORT) if not os.access(tool, os.X_OK)]
    if missing:
        print("Ardour 7 is not installed (missing " + ", ".join(missing) + ")")
        return 1 if os.environ.get("MORVEX_REQUIRE_ARDOUR") == "1" else 77

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    plugins = os.path.join(work, "plugins")
    session_dir = os.path.join(work, SESSION)
    os.makedirs(home)
    os.makedirs(plugins)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               LXVST_PATH=plugins)
    env.pop("DISPLAY", None)
    tool = os.path.abspath(args.wav_tool)
    checks = Checks()

    def wav_tool(*argv, quiet=False):
        code, lines, _ = run([tool] + list(argv), env, 120)
        if code != 0 or not quiet:
            for line in lines:
                print("    " + line)
        return code == 0

    # Ardour ignores a scan cache entry that is not strictly newer than the module, in whole
    # seconds: a module built this second would be left out, so date the copy back.
    module = os.path.join(plugins, "morvex.so")
    shutil.copy(args.module, module)
    past = time.time() - 10
    os.utime(module, (past, past))

    # Its exit status is 0 even for a file it cannot load; what it prints is the verdict.
    scan_env = dict(env, LD_LIBRARY_PATH=ARDOUR_LIB)
    _, lines, _ = run([SCANNER, "-f", module], scan_env, 60)
    found = [line for line in lines if "Found Plugin" in line]
    if not checks.check("Ardour's scanner finds the module", any("Morvex" in line for line in found),
                        found[0] if found else " | ".join(lines[-5:])):
        return checks.finish()

    lines = run_ardour("create session", [LUA, os.path.join(HERE, "create_session.lua"), session_dir, SESSION,
                                          str(RATE)], env, "CREATED")
    if not checks.check("Ardour creates a session with a stereo track", lines is not None):
        return checks.finish()

    stereo, left, right = (os.path.join(work, name) for name in ("input.wav", "input-L.wav", "input-R.wav"))
    if not checks.check("the test signal is written", wav_tool("generate", SECONDS, stereo, left, right)):
        return checks.finish()
    frames = int(float(SECONDS) * RATE)
    put_file_on_track(session_dir, left, right, frames)
    pristine = session_dir + ".before"
    shutil.copytree(session_dir, pristine)

    def restore():
        shutil.rmtree(session_dir)
        shutil.copytree(pristine, session_dir)

    lines = run_ardour("insert, set and bounce", [LUA, os.path.join(HERE, "process_session.lua"), session_dir,
                                                  SESSION, "LXVST", UNIQUE_ID] + VALUES, env, "SAVED", restore)
    if not checks.check("Ardour inserts Morvex, bounces and saves", lines is not None):
        return checks.finish()

    region = fields(lines, "REGION")
    checks.check("the test file is on the track as one stereo region", region == [[str(frames), "2"]], str(region))
    checks.check("the track feeds the master bus, which the export renders",
                 fields(lines, "OUTPUT") == [["0", "true"], ["1", "true"]], str(fields(lines, "OUTPUT")))
    plugin = fields(lines, "PLUGIN")
    checks.check("Ardour inserted Morvex by its unique id",
                 plugin and plugin[0][:2] == ["Morvex", UNIQUE_ID], str(plugin))
    names = [name for _, name in fields(lines, "PARAM")]
    checks.check("Ardour lists the ten parameter names", names == NAMES, str(names))
    values = [float(value) for _, value in fields(lines, "VALUE")]
    checks.check("the plug-in holds the ten values Ardour set",
                 len(values) == 10 and all(abs(v - float(w)) <= 1e-7 for v, w in zip(values, VALUES)), str(values))

    def bounced(tag):
        found = fields(lines, tag)
        if not found or len(found[0]) != 3:
            print(f"    no stereo {tag} line: {found}")
            return None
        joined = os.path.join(work, tag.lower() + ".wav")
        return joined if wav_tool("join", found[0][1], found[0][2], joined) else None

    inactive = bounced("BOUNCE_INACTIVE")
    checks.check("deactivated Morvex gives the input back exactly",
                 inactive is not None and wav_tool("compare", stereo, inactive, "0"))

    reference = os.path.join(work, "reference.wav")
    rendered = wav_tool("render", os.path.abspath(args.module), stereo, reference, *VALUES)
    # Matching the reference proves each value reached the plug-in only if each one changes
    # the sound; a module that ignores one (a filter left out, say) fails here.
    ignored = []
    for index, default in enumerate(DEFAULTS):
        other = os.path.join(work, f"reference-default-{index}.wav")
        values = VALUES[:index] + [default] + VALUES[index + 1:]
        if not (wav_tool("render", os.path.abspath(args.module), stereo, other, *values) and
                wav_tool("differ", reference, other, AUDIBLE, quiet=True)):
            ignored.append(NAMES[index])
    checks.check(f"each of the ten values moves host/'s rendering by at least {AUDIBLE}", not ignored,
                 "no audible effect: " + ", ".join(ignored) if ignored else "")
    active = bounced("BOUNCE_ACTIVE")
    checks.check(f"Ardour's bounce equals host/'s rendering within {TOLERANCE}",
                 rendered and active is not None and wav_tool("compare", reference, active, TOLERANCE))

    lines = run_ardour("re-open", [LUA, os.path.join(HERE, "reload_session.lua"), session_dir, SESSION], env,
                       "RELOADED")
    checks.check("the re-opened session has Morvex active on the track",
                 fields(lines or [], "PLUGIN")[:1] == [["Morvex", UNIQUE_ID, "10"]] and
                 fields(lines or [], "ACTIVE") == [["true"]], str(fields(lines or [], "ACTIVE")))
    restored = [float(value) for _, value in fields(lines or [], "VALUE")]
    checks.check("the saved session brings back the ten values",
                 len(restored) == 10 and all(abs(v - float(w)) <= 1e-7 for v, w in zip(restored, VALUES)),
                 str(restored))

    # Rendering the master bus of the re-opened session also proves the values came back;
    # its export graph hangs or aborts in about one run of six under load, hence three tries.
    exported = os.path.join(work, "export.wav")
    lines = run_ardour("export", [EXPORT, "-b", "float", "-o", exported, session_dir, SESSION], env, "* Done",
                       lambda: os.path.exists(exported) and os.remove(exported), attempts=3)
    checks.check(f"ardour7-export of the re-opened session equals host/'s rendering within {TOLERANCE}",
                 lines is not None and os.path.exists(exported) and wav_tool("compare", reference, exported,
                                                                               TOLERANCE))

    lv2_phase(args, env, work, pristine, stereo, checks, wav_tool)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
