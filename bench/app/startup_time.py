#!/usr/bin/env python3
"""Start-up time of the program: seconds from process start until debug.log
says "device objects init" (the device objects, every effect variant
included, are ready and the run's first step begins); the first measured
frame, bounded from above by the time "WM_CLOSE received." is logged minus
the one measured step's 5 s (for a run of one step, such as l2); the whole
run's wall time and its processor time (user + system, all threads), and
the processor time spent until the device objects were ready (on a busy
machine the wall times stretch, this figure much less), and the peak
resident set size; the load averages before and after are printed with
the figures (the machine may be shared). Run from the run directory:

  startup_time.py [--runs N] [--cold] -- ./glimmerfen s0 p0 x1024 y768 l2

--cold gives every run an empty Mesa shader cache and an empty private
cache (translations and built textures: fresh MESA_SHADER_CACHE_DIR and
GLIMMER_SHADER_CACHE_DIR); without it the caches of the caller's
environment are used and kept warm by one run that is not counted."""
import argparse, os, statistics, subprocess, sys, tempfile, time

MARK = b"device objects init"
CLOSE = b"WM_CLOSE received."
MEASURED_STEP = 5.0


def process_cpu(pid):
    """User + system seconds of all threads of a running process."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


def one_run(cmd, env):
    try:
        os.remove("debug.log")
    except FileNotFoundError:
        pass
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ready = close = readyCpu = None
    rc = usage = None
    while rc is None:
        pid, status, ru = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            rc, usage = os.waitstatus_to_exitcode(status), ru
        now = time.monotonic() - start
        if ready is None or close is None:
            try:
                with open("debug.log", "rb") as f:
                    log = f.read()
                if ready is None and MARK in log:
                    ready = now
                    readyCpu = process_cpu(proc.pid)
                if close is None and CLOSE in log:
                    close = now
            except FileNotFoundError:
                pass
        if rc is None:
            time.sleep(0.002)
    proc.returncode = rc
    total = time.monotonic() - start
    cpu = usage.ru_utime + usage.ru_stime
    return ready, readyCpu, close, total, cpu, rc, usage.ru_maxrss / 1024.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cold", action="store_true")
    ap.add_argument("cmd", nargs="+")
    a = ap.parse_args()
    env = dict(os.environ)
    env.setdefault("GLIMMER_WSI", "headless")
    env.setdefault("LIBGL_ALWAYS_SOFTWARE", "1")
    if not a.cold:
        one_run(a.cmd, env)
    print(f"load average before: {' '.join(open('/proc/loadavg').read().split()[:3])}", flush=True)
    readies, readyCpus, firsts, totals, cpus, rsss = [], [], [], [], [], []
    for _ in range(a.runs):
        with tempfile.TemporaryDirectory() as tmp:
            if a.cold:
                env["MESA_SHADER_CACHE_DIR"] = os.path.join(tmp, "mesa")
                env["GLIMMER_SHADER_CACHE_DIR"] = os.path.join(tmp, "glimmer")
                os.mkdir(env["MESA_SHADER_CACHE_DIR"])
            ready, readyCpu, close, total, cpu, rc, rss = one_run(a.cmd, env)
        if ready is None or close is None or rc != 0:
            sys.exit(f"run failed (exit {rc}, device objects ready: {ready})")
        readies.append(ready)
        readyCpus.append(readyCpu if readyCpu is not None else float("nan"))
        firsts.append(close - MEASURED_STEP)
        totals.append(total)
        cpus.append(cpu)
        rsss.append(rss)
        print(f"device objects ready {ready:.3f} s (cpu {readyCpus[-1]:.3f} s), first measured frame <= {close - MEASURED_STEP:.3f} s, "
              f"whole run {total:.3f} s, cpu {cpu:.3f} s, peak RSS {rss:.0f} MB", flush=True)
    fmt = lambda v: f"min {min(v):.3f} median {statistics.median(v):.3f} max {max(v):.3f}"
    print(f"device objects ready: {fmt(readies)}")
    print(f"device objects cpu:   {fmt(readyCpus)}")
    print(f"first measured frame <= {fmt(firsts)}")
    print(f"whole run:            {fmt(totals)}")
    print(f"whole run cpu:        {fmt(cpus)}")
    print(f"peak RSS (MB):        {fmt(rsss)}")
    print(f"load average after: {' '.join(open('/proc/loadavg').read().split()[:3])}")


if __name__ == "__main__":
    main()
