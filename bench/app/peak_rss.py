#!/usr/bin/env python3
"""Peak resident set size of whole runs of the program (GNU time's "Maximum
resident set size", package time), repeated and summarised with the median;
the load averages before and after are printed too. Run from the run
directory, e.g. for a full benchmark run:

  peak_rss.py [--runs N] -- ./glimmerfen s0 p0 x1024 y768"""
import argparse, os, re, statistics, subprocess, sys, tempfile


def loadavg():
    return " ".join(open("/proc/loadavg").read().split()[:3])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("cmd", nargs="+")
    a = ap.parse_args()
    env = dict(os.environ)
    env.setdefault("GLIMMER_WSI", "headless")
    env.setdefault("LIBGL_ALWAYS_SOFTWARE", "1")
    print(f"load average before: {loadavg()}", flush=True)
    peaks = []
    for _ in range(a.runs):
        with tempfile.NamedTemporaryFile("r") as report:
            r = subprocess.run(["/usr/bin/time", "-v", "-o", report.name] + a.cmd, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            text = report.read()
        m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
        if r.returncode != 0 or not m:
            sys.exit(f"run failed (exit {r.returncode})")
        peaks.append(int(m.group(1)) / 1024.0)
        print(f"peak RSS {peaks[-1]:.0f} MB", flush=True)
    print(f"peak RSS (MB): min {min(peaks):.0f} median {statistics.median(peaks):.0f} max {max(peaks):.0f}")
    print(f"load average after: {loadavg()}")


if __name__ == "__main__":
    main()
