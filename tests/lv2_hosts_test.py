#!/usr/bin/env python3
"""The LV2 bundle through Debian's own LV2 tools, each a real and unmodified reader or host.

  lv2_hosts_test.py validate BUNDLE              lv2_validate and a serdi syntax check
  lv2_hosts_test.py ports BUNDLE PORT_LIST       lv2info's ports against the shipped list
  lv2_hosts_test.py render BUNDLE RENDER WORK    lv2apply against morvex-render (VST), bit for bit
  lv2_hosts_test.py jalv BUNDLE WORK             jalv hosts it on a JACK server (dummy driver)
  lv2_hosts_test.py presets BUNDLE RENDER WORK   lv2file -P against morvex-render --preset, bit for bit
"""
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

URI = "urn:tarnwick:morvex"
FIRST_CONTROL = 4
MODE = 5


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(command, env=None):
    result = subprocess.run(command, capture_output=True, text=True, env=env)
    if result.returncode != 0:
        fail("%s exited %d:\n%s%s" % (" ".join(command), result.returncode, result.stdout, result.stderr))
    return result.stdout


def lv2_env(bundle, work):
    """LV2_PATH with the bundle alone in it: hosts scan every folder of the path."""
    path = os.path.join(work, "lv2-path")
    os.makedirs(path, exist_ok=True)
    link = os.path.join(path, "morvex.lv2")
    if os.path.islink(link):
        os.remove(link)
    os.symlink(os.path.abspath(bundle), link)
    env = dict(os.environ)
    env["LV2_PATH"] = path
    return env


def validate(bundle):
    files = [os.path.join(bundle, name) for name in ("manifest.ttl", "morvex.ttl", "presets.ttl")]
    for f in files:
        run(["serdi", "-q", "-i", "turtle", f])
    out = run(["lv2_validate"] + files)
    print(out.strip().splitlines()[-1] if out.strip() else "lv2_validate: no errors")


def ports(bundle, port_list):
    with tempfile.TemporaryDirectory() as work:
        info = run(["lv2info", URI], env=lv2_env(bundle, work))
    found = re.findall(r"Port (\d+):.*?Symbol:\s+(\S+)", info, re.S)
    found = [(int(index), symbol) for index, symbol in found]
    with open(port_list) as f:
        shipped = [line.split() for line in f if line.strip() and not line.startswith("#")]
    shipped = [(int(index), symbol) for index, symbol in shipped]
    if not shipped:
        fail("the port list is empty")
    if found != shipped:
        fail("lv2info reads the ports as\n%s\nbut the shipped list is\n%s" % (found, shipped))
    print("%d ports as shipped" % len(found))


def write_wav(path, left, right, rate=44100):
    frames = b"".join(struct.pack("<ff", l, r) for l, r in zip(left, right))
    fmt = struct.pack("<HHIIHH", 3, 2, rate, rate * 8, 8, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 24 + 8 + len(frames)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(frames)) + frames)


def wav_samples(path):
    """The data chunk's bytes: the samples alone, whatever other chunks the writer added."""
    with open(path, "rb") as f:
        data = f.read()
    at = 12
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if chunk == b"fmt ":
            kind, channels = struct.unpack("<HH", data[at + 8:at + 12])
            if kind not in (3, 0xFFFE) or channels != 2:
                fail("%s is not stereo float" % path)
        if chunk == b"data":
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    fail("%s has no data chunk" % path)


def same_samples(what, lv2_tool, lv2_out, vst_out):
    """The LV2 tool's samples, which must be morvex-render's bit for bit."""
    a, b = wav_samples(lv2_out), wav_samples(vst_out)
    if len(a) != len(b) or len(a) == 0:
        fail("%s: %d bytes of samples from %s, %d from morvex-render" % (what, len(a), lv2_tool, len(b)))
    if a != b:
        differing = sum(1 for i in range(0, len(a), 4) if a[i:i + 4] != b[i:i + 4])
        fail("%s: %d of %d samples differ" % (what, differing, len(a) // 4))
    print("%-24s %d samples identical" % (what, len(a) // 4))
    return a


def test_signal():
    import random
    rng = random.Random(5)
    n = 30000
    left, right = [], []
    for i in range(n):
        burst = i < 2000 or 20000 <= i < 21000
        silent = 9000 <= i < 15000
        l = 0.0 if silent else (rng.uniform(-1, 1) if burst else 0.6 * math.sin(i * 0.021))
        r = 0.0 if silent else 1.4 * math.sin(i * 0.0047) + 0.05 * rng.uniform(-1, 1)
        left.append(struct.unpack("<f", struct.pack("<f", l))[0])
        right.append(struct.unpack("<f", struct.pack("<f", r))[0])
    return left, right


SYMBOLS = ["pre_amp", "shape", "disto", "cutoff", "resonance", "mode", "env", "env_atk", "env_dec", "post_amp"]

# Settings by LV2 symbol; the VST module gets the same values, clamped to 0..1 as its tool
# takes them, with the Mode number turned into the middle of its fifth of 0..1.
CASES = [
    ("defaults", {}),
    ("Lp resonant", {"mode": 0, "cutoff": 0.2, "resonance": 0.8}),
    ("Hp", {"mode": 1, "cutoff": 0.1, "resonance": 0.5, "pre_amp": 0.5}),
    ("Band driven", {"mode": 2, "disto": 0.9, "pre_amp": 1.0, "cutoff": 0.3}),
    ("Notch shaped", {"mode": 3, "shape": 0.7, "cutoff": 0.05}),
    ("Peak", {"mode": 4, "resonance": 0.3, "post_amp": 0.9}),
    ("Env opens the cutoff", {"env": 1.0, "env_atk": 0.2, "env_dec": 0.999, "cutoff": 0.0, "resonance": 0.7}),
    ("all at the lower end", dict((s, 0.0) for s in SYMBOLS)),
    ("all at the upper end", dict([(s, 1.0) for s in SYMBOLS] + [("mode", 4)])),
    ("beyond the ends", {"pre_amp": 2.5, "disto": -1.0, "cutoff": 1.7, "resonance": -0.3, "post_amp": 3.0,
                         "env": 9.0, "mode": 11}),
    ("mode below its range", {"mode": -2, "cutoff": 0.1}),
]


def vst_value(symbol, value):
    if symbol == "mode":
        return min(max(math.floor(value + 0.5), 0), 4) * 0.2 + 0.1
    return min(max(value, 0.0), 1.0)


def render(bundle, render_tool, work):
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "in.wav")
    write_wav(source, *test_signal())
    env = lv2_env(bundle, work)
    compared = 0
    for what, settings in CASES:
        lv2_out = os.path.join(work, "lv2.wav")
        vst_out = os.path.join(work, "vst.wav")
        command = ["lv2apply", "-i", source, "-o", lv2_out]
        for symbol, value in settings.items():
            command += ["-c", symbol, repr(float(value))]
        run(command + [URI], env=env)
        command = [render_tool]
        for symbol, value in settings.items():
            command += ["--set", "%d=%r" % (SYMBOLS.index(symbol), vst_value(symbol, value))]
        run(command + [source, vst_out])
        same_samples(what, "lv2apply", lv2_out, vst_out)
        compared += 1
    if compared != len(CASES):
        fail("only %d of %d settings compared" % (compared, len(CASES)))


def jalv(bundle, work):
    """jalv on a JACK server of its own with the dummy driver: the plug-in loads, its four
    audio ports appear as JACK ports, controls set by symbol hold, jalv lists the bundle's
    presets and loading one sets its values, and jalv quits cleanly.
    The dummy driver's inputs are silent and its cycles run late under load, so no audio is
    compared here (lv2apply and Ardour do that)."""
    import time
    os.makedirs(work, exist_ok=True)
    env = lv2_env(bundle, work)
    env["JACK_DEFAULT_SERVER"] = "morvex-test-%d" % os.getpid()
    env["JACK_NO_AUDIO_RESERVATION"] = "1"
    env["JACK_NO_START_SERVER"] = "1"
    server_log = open(os.path.join(work, "jackd.log"), "w")
    server = subprocess.Popen(["jackd", "--no-realtime", "-n", env["JACK_DEFAULT_SERVER"], "-d", "dummy",
                               "-r", "48000", "-p", "256"], env=env, stdout=server_log, stderr=subprocess.STDOUT)
    try:
        waited = subprocess.run(["jack_wait", "-w", "-t", "10"], env=env, capture_output=True, text=True)
        if waited.returncode != 0 or server.poll() is not None:
            fail("the JACK server did not start: " + waited.stdout + waited.stderr)
        host = subprocess.Popen(["jalv", URI], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        host.stdin.write("set cutoff 0.3\nset mode 2\nset resonance 0.7\n")
        host.stdin.flush()
        ports = []
        for _ in range(50):
            listed = subprocess.run(["jack_lsp"], env=env, capture_output=True, text=True).stdout.split()
            ports = [p for p in listed if p.startswith("Morvex:")]
            if len(ports) >= 4 or host.poll() is not None:
                break
            time.sleep(0.2)
        time.sleep(1)  # a second of cycles with the new values
        presets = bundle_presets(bundle)
        loaded_uri, loaded_values = presets[len(presets) // 2]
        try:
            out, _ = host.communicate("controls\npresets\npreset %s\ncontrols\nquit\n" % loaded_uri, timeout=20)
        except subprocess.TimeoutExpired:
            host.kill()
            fail("jalv did not quit")
        if host.returncode != 0:
            fail("jalv exited %d:\n%s" % (host.returncode, out))
        wanted = ["Morvex:in_l", "Morvex:in_r", "Morvex:out_l", "Morvex:out_r"]
        if sorted(ports) != wanted:
            fail("JACK ports %s, expected %s" % (ports, wanted))
        # The first listing shows the values set, the one after the preset list the preset's.
        listed = re.findall(r"^(?:> )*(\S+#preset-\S+) \(", out, re.M)
        if sorted(listed) != sorted(uri for uri, _ in presets):
            fail("jalv lists the presets %s, the bundle has %s\n%s" % (listed, [u for u, _ in presets], out))
        before, _, after = out.partition(listed[-1])
        values = dict(re.findall(r"^(?:> )*(\w+) = ([-\d.]+)$", before, re.M))
        for symbol, value in (("cutoff", 0.3), ("mode", 2.0), ("resonance", 0.7), ("pre_amp", 0.2)):
            if symbol not in values or abs(float(values[symbol]) - value) > 1e-6:
                fail("jalv shows %s = %s, expected %s\n%s" % (symbol, values.get(symbol), value, out))
        values = dict(re.findall(r"^(?:> )*(\w+) = ([-\d.]+)$", after, re.M))
        for symbol, value in loaded_values.items():
            if symbol not in values or abs(float(values[symbol]) - value) > 1e-6:
                fail("after %s jalv shows %s = %s, expected %s\n%s" % (loaded_uri, symbol, values.get(symbol), value, out))
        print("jalv: ports %s, controls set by symbol, %d presets listed, %s loaded"
              % (" ".join(ports), len(listed), loaded_uri))
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
        server_log.close()


def bundle_presets(bundle):
    """(URI, {symbol: value}) of each preset in the bundle's presets.ttl, as written there."""
    with open(os.path.join(bundle, "presets.ttl")) as f:
        text = f.read()
    found = []
    for uri, body in re.findall(r"^<([^>]+)>\n(.*?) \.$", text, re.M | re.S):
        values = dict((s, float(v)) for s, v in re.findall(r'lv2:symbol "(\w+)" ;\s*pset:value ([-\d.eE]+)', body))
        found.append((uri, values))
    if not found or any(len(values) == 0 for _, values in found):
        fail("no presets with values in %s" % os.path.join(bundle, "presets.ttl"))
    return found


def factory_presets(render_tool):
    """The factory presets' names as morvex-render --info lists them."""
    info = run([render_tool, "--info"])
    heading = "factory presets (--preset NAME, any case):\n"
    if heading not in info:
        fail("morvex-render --info lists no factory presets")
    return [line[2:26].rstrip() for line in info.split(heading, 1)[1].splitlines() if line.strip()]


def presets(bundle, render_tool, work):
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "in.wav")
    write_wav(source, *test_signal())
    env = lv2_env(bundle, work)
    names = factory_presets(render_tool)
    listed = re.findall(r"^Preset: (.+)$", run(["lv2file", "-L", URI], env=env), re.M)
    if sorted(listed) != sorted(names) or not names:
        fail("lv2file lists the presets %s, morvex-render %s" % (sorted(listed), sorted(names)))
    defaults = os.path.join(work, "defaults.wav")
    run([render_tool, source, defaults])
    compared = 0
    for name in names:
        lv2_out = os.path.join(work, "lv2.wav")
        vst_out = os.path.join(work, "vst.wav")
        run(["lv2file", "-i", source, "-o", lv2_out, "-P", name, URI], env=env)
        run([render_tool, "--preset", name, source, vst_out])
        if same_samples(name, "lv2file", lv2_out, vst_out) == wav_samples(defaults):
            fail("%s: renders the same as the defaults" % name)
        compared += 1
    if compared != len(names):
        fail("only %d of %d presets compared" % (compared, len(names)))


def need(*programs):
    """Not run (exit 77) where Debian's LV2 tools are missing; test.sh installs them."""
    missing = [p for p in programs if not shutil.which(p)]
    if missing:
        if os.environ.get("MORVEX_REQUIRE_LV2_TOOLS") == "1":
            fail("%s not installed" % ", ".join(missing))
        print("not run: %s not installed (Debian: lv2-dev, sordi, serdi, lilv-utils, jalv, jackd2, lv2file)"
              % ", ".join(missing))
        sys.exit(77)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "validate":
        need("lv2_validate", "sord_validate", "serdi")
        validate(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "ports":
        need("lv2info")
        ports(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "render":
        need("lv2apply")
        render(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 5 and sys.argv[1] == "presets":
        need("lv2file")
        presets(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "jalv":
        need("jalv", "jackd", "jack_wait", "jack_lsp")
        jalv(sys.argv[2], sys.argv[3])
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
