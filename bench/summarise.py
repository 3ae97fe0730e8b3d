#!/usr/bin/env python3
"""Reads chain_speed_bench's JSON output and prints the README's table: nanoseconds per
sample per channel for each variant, signal and block size (medians when the run has
repetitions), and the ratios of the shipped chain (the kernel the effect picks on this
processor) to the straightforward chain and to the floor, under a line naming the machine.
With repetitions, a last column gives the ratio to the floor of the least repetition of
each: what the two cost on their own, where another tenant of a shared machine slows the
chain, which keeps every vector port busy, more than the floor, which waits on itself.

    build/bench/chain_speed_bench --benchmark_format=json --benchmark_repetitions=5 > speed.json
    bench/summarise.py speed.json
"""
import json
import sys


def main(path):
    with open(path) as f:
        report = json.load(f)
    times = {}  # (variant, signal, frames) -> ns per sample per channel
    least = {}  # the same, the least of the repetitions
    repeated = any(b.get("aggregate_name") == "median" for b in report["benchmarks"])
    for b in report["benchmarks"]:
        if "ns_per_sample" not in b:
            continue
        variant, signal, frames = b["run_name"].split("/")
        key, value = (variant, signal, int(frames)), b["ns_per_sample"] * 1e9
        if repeated and b.get("run_type") == "iteration":
            least[key] = min(least.get(key, value), value)
        if not repeated or b.get("aggregate_name") == "median":
            times[key] = value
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
    if least:
        header += " least shipped / least floor |"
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
            line = f"| {signal.replace('_', ' ')} | {n} | {cells} | {speedup} | {ratio} |"
            if least:
                ship, floor = (least.get((v, signal, n)) for v in (best, "DependencyBound"))
                line += f" {ship / floor:.2f}x |" if ship and floor else " |"
            print(line)


if __name__ == "__main__":
    main(sys.argv[1])
