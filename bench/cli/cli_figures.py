#!/usr/bin/env python3
"""Times orvane-cli as a whole process over generated inputs and prints the figures.

  check VAULT_DIR          on a vault of 100 000 entries over 240 monthly cycles
  statement FILE.csv       on a statement of 100 000 rows (its JSON output goes to /dev/null)

For each: the wall time of the fastest and of the median run, the CPU time (user + system) of the
median run, and the vault text (or the statement file) read per second of wall time. The machine
may be shared: the CPU time is then the steadier figure. ORVANE_BENCH_SMOKE=1 uses small inputs.
"""
import argparse
import os
import resource
import subprocess
import tempfile
import time


def folder_bytes(path):
    total = 0
    for root, _dirs, files in os.walk(path):
        for name in files:
            total += os.path.getsize(os.path.join(root, name))
    return total


def timed_runs(command, runs):
    walls, cpus = [], []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wall = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if done.returncode != 0:
            raise SystemExit(f"{' '.join(command)} a échoué ({done.returncode}) : {done.stderr.decode()}")
        walls.append(wall)
        cpus.append((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))
    order = sorted(range(runs), key=lambda k: walls[k])
    median = order[len(order) // 2]
    return min(walls), walls[median], cpus[median]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--runs", type=int, default=11)
    args = parser.parse_args()
    smoke = os.environ.get("ORVANE_BENCH_SMOKE") is not None
    entries, cycles, rows = (2000, 24, 2000) if smoke else (100000, 240, 100000)
    with tempfile.TemporaryDirectory(prefix="orvane-cli-figures-") as work:
        subprocess.run([args.fixtures, work, str(entries), str(cycles), str(rows)], check=True)
        vault = os.path.join(work, "vault")
        statement = os.path.join(work, "statement.csv")
        cases = [
            (f"check ({entries} entrées)", [args.cli, "check", vault], folder_bytes(vault)),
            (f"statement ({rows} lignes)", [args.cli, "statement", statement], os.path.getsize(statement)),
        ]
        print(f"{'commande':28} {'min ms':>8} {'médiane ms':>11} {'CPU ms':>8} {'Mo/s':>8}  ({args.runs} runs)")
        for name, command, size in cases:
            fastest, median, cpu = timed_runs(command, args.runs)
            print(f"{name:28} {fastest * 1e3:8.1f} {median * 1e3:11.1f} {cpu * 1e3:8.1f} "
                  f"{size / 1e6 / median:8.1f}  ({size / 1e6:.1f} Mo)")


if __name__ == "__main__":
    main()
