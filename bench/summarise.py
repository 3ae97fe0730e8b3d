#!/usr/bin/env python3
"""Reads chain_speed_bench's JSON output and prints the README's table: nanoseconds per
sample per channel for each variant, signal and block size (medians when the run has
repetitions), and the ratios of the shipped chain (the kernel the effect picks on this
processor) to the straightforward chain and to the floor, under a line naming the machine.

    build/bench/chain_speed_bench --benchmark_format=json --benchmark_repetitions=5 > speed.json
    bench/summarise.py speed.json
"""
import json
import sys


def main(path):
    with open(path) as f:
        report = json.load(f)
    times = {}  # (variant, signal, frames) -> ns per sample per channel
    repeated = any(b.get("aggregate_name") == "median" for b in report["benchmarks"])
    for b in report["benchmarks"]:
        if "ns_per_sample" not in b or (repeated and b.get("aggregate_name") != "median"):
            continue
        variant, signal, frames = b["run_name"].split("/")
        times[(variant, signal, int(frames))] = b["ns_per_sample"] * 1e9
    shipped = list(dict.fromkeys(v for v, _, _ in times if v.startswith("Shipped_")))
    variants = [v for v in ["Straightforward", *shipped, "DependencyBound"] if any(key[0] == v for key in times)]
    ctx = report.get("context", {})
    best = "Shipped_" + ctx["picked_kernel"] if "picked_kernel" in ctx else shipped[-1]
    signals = ["noise", "sine", "burst_then_silence"]
    sizes = sorted({n for _, _, n in times})

    print(f"{ctx.get('processor', 'unknown processor')}, {ctx.get('num_cpus', '?')} CPUs at "
          f"{ctx.get('mhz_per_cpu', '?')} MHz (as reported); shipped chain = {best.replace('Shipped_', '')}, "
          f"the kernel the effect picks on it\n")
    header = "| signal | frames | " + " | ".join(v.replace("Shipped_", "shipped ") for v in variants)
    header += " | straightforward / shipped | shipped / floor |"
    print(header)
    print("|" + "---|" * (header.count("|") - 1))
    for signal in signals:
        for n in sizes:
            row = [times.get((v, signal, n)) for v in variants]
            if all(t is None for t in row):
                continue
            plain, ship, floor = (times.get((v, signal, n)) for v in ("Straightforward", best, "DependencyBound"))
            cells = " | ".join(f"{t:.2f}" if t is not None else "" for t in row)
            speedup = f"{plain / ship:.1f}x" if plain and ship else ""
            ratio = f"{ship / floor:.2f}x" if ship and floor else ""
            print(f"| {signal.replace('_', ' ')} | {n} | {cells} | {speedup} | {ratio} |")


if __name__ == "__main__":
    main(sys.argv[1])
