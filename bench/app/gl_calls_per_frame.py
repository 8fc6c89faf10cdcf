#!/usr/bin/env python3
"""GL calls per frame and how many of them are redundant: the program runs
once under `apitrace trace` (package apitrace, installed by scripts/setup.sh
from scripts/packages.d/bench.txt), the trace is dumped, split into frames at
the call that ends each Present (glFenceSync by default), and one frame of
the measured pass (the one before the last complete frame) is examined.

A call is redundant when it sets a piece of GL state to the value it already
holds: capability enables, colour, depth and stencil masks and functions,
blend functions, cull and polygon modes, polygon offset, viewport, depth
range, scissor box, sample mask and the bindings of framebuffers, programs,
pipelines, vertex arrays, buffers, textures and samplers. State is tracked
from the start of the trace, so a value set in an earlier frame counts.
Run from the run directory:

  gl_calls_per_frame.py [--keep DIR] -- ./glimmerfen s0 p0 x1024 y768 l2

Prints the frame's call count, its redundant calls by name and their share."""
import argparse, collections, os, re, shutil, subprocess, sys, tempfile

CALL = re.compile(r"^(\d+) (\w+)\((.*)\)")

# Function -> how many leading arguments name the state (the rest is its value).
KEYED = {
    "glEnable": None, "glDisable": None,  # handled below
    "glEnablei": None, "glDisablei": None,
    "glColorMask": 0, "glColorMaski": 1,
    "glDepthFunc": 0, "glDepthMask": 0, "glDepthRangef": 0, "glDepthRange": 0,
    "glStencilMask": 0, "glStencilMaskSeparate": 1, "glStencilFuncSeparate": 1, "glStencilOpSeparate": 1,
    "glStencilFunc": 0, "glStencilOp": 0,
    "glBlendFuncSeparate": 0, "glBlendFunc": 0, "glBlendEquationSeparate": 0, "glBlendEquation": 0,
    "glBlendColor": 0,
    "glCullFace": 0, "glFrontFace": 0, "glPolygonMode": 1, "glPolygonOffset": 0,
    "glViewport": 0, "glScissor": 0, "glSampleMaski": 1,
    "glBindFramebuffer": 1, "glUseProgram": 0, "glBindProgramPipeline": 0, "glBindVertexArray": 0,
    "glBindBuffer": 1, "glBindBufferRange": 2, "glBindBufferBase": 2,
    "glBindTextureUnit": 1, "glBindSampler": 1, "glActiveTexture": 0,
}


def args_of(text):
    """Splits 'a = 1, b = {1, 2}' into values, keeping braces together."""
    out, depth, cur = [], 0, ""
    for ch in text:
        if ch in "{[(":
            depth += 1
        elif ch in "}])":
            depth -= 1
        if ch == "," and depth == 0:
            out.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        out.append(cur.strip())
    return [a.split(" = ", 1)[1] if " = " in a else a for a in out]


def state_key(name, args):
    """(key, value) of a state-setting call, or None."""
    if name in ("glEnable", "glDisable"):
        return ("cap", args[0]), name == "glEnable"
    if name in ("glEnablei", "glDisablei"):
        return ("cap", args[0], args[1]), name == "glEnablei"
    if name == "glColorMask":
        return None  # sets every draw buffer: handled by the caller
    n = KEYED.get(name)
    if n is None:
        return None
    return (name,) + tuple(args[:n]), tuple(args[n:])


def analyse(dump_lines, marker):
    state = {}
    frames = [[]]
    for line in dump_lines:
        m = CALL.match(line)
        if not m:
            continue
        name, args = m.group(2), args_of(m.group(3))
        redundant = False
        if name == "glColorMask":
            keys = [("glColorMaski", str(i)) for i in range(8)]
            value = tuple(args)
            redundant = all(state.get(k) == value for k in keys)
            for k in keys:
                state[k] = value
        else:
            kv = state_key(name, args)
            if kv:
                key, value = kv
                redundant = state.get(key) == value
                state[key] = value
        frames[-1].append((name, redundant))
        if name == marker:
            frames.append([])
    return frames


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--keep", help="directory to keep the trace in")
    ap.add_argument("--marker", default="glFenceSync")
    ap.add_argument("cmd", nargs="+")
    a = ap.parse_args()
    if not shutil.which("apitrace"):
        sys.exit("apitrace is not installed (scripts/setup.sh installs it)")
    env = dict(os.environ)
    env.setdefault("GLIMMER_WSI", "headless")
    env.setdefault("LIBGL_ALWAYS_SOFTWARE", "1")
    tmp = a.keep or tempfile.mkdtemp()
    os.makedirs(tmp, exist_ok=True)
    trace = os.path.join(tmp, "run.trace")
    # libepoxy looks for GLX in whatever "libGL.so.1" apitrace hands it and
    # gives up; with the EGL wrapper found as libEGL itself it never asks.
    wrapper = subprocess.run(["sh", "-c", "ls /usr/lib/*/apitrace/wrappers/egltrace.so | head -1"],
                             capture_output=True, text=True).stdout.strip()
    libdir = os.path.join(tmp, "egl")
    os.makedirs(libdir, exist_ok=True)
    link = os.path.join(libdir, "libEGL.so.1")
    if not os.path.lexists(link):
        os.symlink(wrapper, link)
    env["TRACE_LIBGL"] = ""
    env["LD_LIBRARY_PATH"] = libdir + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
    subprocess.run(["apitrace", "trace", "--api", "egl", "-o", trace] + a.cmd, env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    dump = subprocess.run(["apitrace", "dump", "--color=never", "--arg-names=yes", trace],
                          capture_output=True, text=True, check=True).stdout.splitlines()
    frames = [f for f in analyse(dump, a.marker) if f]
    if len(frames) < 3:
        sys.exit(f"only {len(frames)} frames in the trace")
    frame = frames[-3]  # the last frames may be the program's shutdown
    total = len(frame)
    redundant = collections.Counter(n for n, r in frame if r)
    count = sum(redundant.values())
    print(f"frames traced: {len(frames)}; frame examined: {len(frames) - 2}")
    print(f"GL calls in the frame: {total}, redundant: {count} ({100.0 * count / total:.1f} %)")
    for name, n in redundant.most_common():
        print(f"  {name}: {n}")
    if not a.keep:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
