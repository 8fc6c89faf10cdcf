#!/usr/bin/env python3
"""What the display ramp costs: the frame rate of one step with "DAC" gamma
(g0, the ramp applied where the frame is shown) over the same step with g2
(the ramp left alone), in pairs of runs taken one right after the other (g0
first, then g2 first in the next pair), so that a drift of the machine's speed
hits both alike. A ratio of 1.0 means the ramp is free. Run
from the run directory:

  present_cost.py [--pairs N] [--step 2] [--size 1024x768] [--window]

Headless by default (GLIMMER_WSI=headless). --window shows the frames: on the
display in DISPLAY, or, without one, on a private Xvfb of 1280 x 1024 with
openbox started for the measurement (the unattended run is full-screen there:
the frame is scaled from the chosen size to the screen). Prints each pair, the median fps of each mode, the median ratio
and the load average before and after."""
import argparse, os, re, shutil, statistics, subprocess, sys, tempfile, time

LINE = re.compile(r"^shader\s+(\d+)\s+\(.*\):\s*[0-9.]+\s+fps\s+([0-9.]+)\s+mspf", re.M)


def step_fps(results, step):
    """fps of the last block's line for the step in glimmerfen_results.txt,
    from its milliseconds per frame (the fps column is rounded)."""
    found = None
    for m in LINE.finditer(results):
        if int(m.group(1)) == step and float(m.group(2)) > 0:
            found = 1000.0 / float(m.group(2))
    return found


def one_run(gamma, a, env):
    for name in ("glimmerfen_results.txt", "glimmerfen_results.csv"):
        try:
            os.remove(name)
        except FileNotFoundError:
            pass
    w, h = a.size.split("x")
    cmd = ["./glimmerfen", "s0", "p0", "x" + w, "y" + h, "l%d" % a.step, "g%d" % gamma]
    run = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300)
    try:
        with open("glimmerfen_results.txt", errors="replace") as f:
            return step_fps(f.read(), a.step)
    except FileNotFoundError:
        print("g%d run without results (exit status %d): %s" % (gamma, run.returncode,
              run.stderr.decode(errors="replace").strip()[-400:]), flush=True)
        return None


def start_xvfb():
    """A private X server with a window manager (openbox, when installed, as a
    desktop has one: full-screen windows are its job); returns the processes
    and the display name, or ([], None). The display number is the first free
    one from 450 on, and the server must accept a client before it is used."""
    if not shutil.which("Xvfb"):
        return [], None
    n = 450
    while os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
        n += 1
    display = ":%d" % n
    xvfb = subprocess.Popen(["Xvfb", display, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=display)
    for _ in range(100):
        if subprocess.run(["xdpyinfo"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            break
        time.sleep(0.1)
    else:
        xvfb.terminate()
        return [], None
    procs = [xvfb]
    if shutil.which("openbox"):
        procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL))
        time.sleep(2.0)
    return procs, display


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pairs", type=int, default=3)
    ap.add_argument("--step", type=int, default=2)
    ap.add_argument("--size", default="1024x768")
    ap.add_argument("--window", action="store_true")
    a = ap.parse_args()
    env = dict(os.environ)
    env.setdefault("LIBGL_ALWAYS_SOFTWARE", "1")
    started = []
    if a.window:
        env["GLIMMER_WSI"] = "sdl"
        if not env.get("DISPLAY"):
            started, display = start_xvfb()
            if not started:
                sys.exit("present_cost: --window needs DISPLAY or Xvfb")
            env["DISPLAY"] = display
    else:
        env["GLIMMER_WSI"] = "headless"
    load_before = os.getloadavg()
    try:
        one_run(0, a, env)  # warms the shader caches, not counted
        g0s, g2s, ratios = [], [], []
        for i in range(a.pairs):
            # The order alternates from pair to pair, so that whatever the
            # first run of a pair pays (or saves) falls on both modes alike.
            if i % 2 == 0:
                g0 = one_run(0, a, env)
                g2 = one_run(2, a, env)
            else:
                g2 = one_run(2, a, env)
                g0 = one_run(0, a, env)
            if g0 is None or g2 is None:
                print("pair %d: a run gave no result (g0 %s, g2 %s)" % (i + 1, g0, g2))
                continue
            g0s.append(g0)
            g2s.append(g2)
            ratios.append(g0 / g2)
            print("pair %d: g0 %.2f fps, g2 %.2f fps, g0/g2 %.3f" % (i + 1, g0, g2, g0 / g2), flush=True)
    finally:
        for proc in reversed(started):
            proc.terminate()
            proc.wait()
    load_after = os.getloadavg()
    mode = "window" if a.window else "headless"
    if ratios:
        print("%s, step %d at %s: g0 median %.2f fps, g2 median %.2f fps, g0/g2 median %.3f (min %.3f, max %.3f)"
              % (mode, a.step, a.size, statistics.median(g0s), statistics.median(g2s), statistics.median(ratios),
                 min(ratios), max(ratios)))
    print("load average before %.2f %.2f %.2f, after %.2f %.2f %.2f" % (load_before + load_after))


if __name__ == "__main__":
    main()
