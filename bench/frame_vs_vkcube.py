#!/usr/bin/env python3
"""The frame of a player on the test map against vkcube, on the machine's Vulkan device (lavapipe
without a GPU), both in a 1280 x 720 window of an Xvfb display of the run's own, validation off (the layer hidden from every build),
the frame cap off, presenting without waiting for the vertical blank. Two engine builds (a
baseline and the one to judge) take turns with vkcube in one run; each frame rate is read by
Mesa's overlay layer (drawing nothing), and the processor time of the engine's render thread,
main thread, the software device's rasterising threads (lavapipe's "llvmpipe-N": the frame's
device work, which the machine's load stretches in time but not in processor time) and of all the
process's threads is read from /proc over the same window.

    bench/frame_vs_vkcube.py --build OLD_BUILD_DIR --build NEW_BUILD_DIR [--rounds 2] [--seconds 20] [--pass-times]

--pass-times also prints each round's GPU milliseconds a frame by pass (the engine's timestamps,
Q7_GPU_PASS_TIMES; a build without them prints none).

Needs Xvfb, vulkan-tools (vkcube) and mesa-vulkan-drivers (the overlay layer)."""
import argparse, os, random, shutil, subprocess, sys, tempfile, time

OVERLAY = "VK_LAYER_MESA_overlay"


def overlay_layer_path(root):
    """A layer folder holding only the overlay: a build that turns validation on whenever the
    layer is installed runs without it here too, so that both sides are timed alike."""
    folder = os.path.join(root, "layers")
    if not os.path.isdir(folder):
        os.makedirs(folder)
        for base in ("/usr/share/vulkan/explicit_layer.d", "/usr/local/share/vulkan/explicit_layer.d",
                     "/etc/vulkan/explicit_layer.d"):
            manifest = os.path.join(base, "VkLayer_MESA_overlay.json")
            if os.path.exists(manifest):
                shutil.copy(manifest, folder)
                break
    return folder


def overlay_env(path):
    env = dict(os.environ)
    env.pop("Q7_VULKAN_VALIDATION", None)
    env["VK_LAYER_PATH"] = overlay_layer_path(os.path.dirname(path))
    env["VK_INSTANCE_LAYERS"] = OVERLAY
    env["VK_LAYER_MESA_OVERLAY_CONFIG"] = "no_display,fps,output_file=" + path
    return env


def overlay_rates(path, skip):
    """The fps samples (one a half second) after the first `skip` lines."""
    try:
        lines = open(path).read().splitlines()[1:]
    except OSError:
        return []
    return [float(l.split(",")[2]) for l in lines[skip:] if l.count(",") >= 3]


def thread_times(pid):
    """Processor seconds of each thread by name."""
    tick = os.sysconf("SC_CLK_TCK")
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            name = open(f"/proc/{pid}/task/{tid}/comm").read().strip()
            fields = open(f"/proc/{pid}/task/{tid}/stat").read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        key = name if tid != str(pid) else "main"
        out[key] = out.get(key, 0.0) + (int(fields[11]) + int(fields[12])) / tick
    return out


def game_folder(build, root, name):
    folder = os.path.join(root, name)
    os.makedirs(folder, exist_ok=True)
    for sub in ("main", "zone"):
        os.symlink(os.path.join(build, "game", sub), os.path.join(folder, sub))
    return folder


def engine_round(build, display, seconds, root, tag, pass_times=False):
    port = str(30000 + random.randint(0, 2000))
    server_env = dict(os.environ)
    server_env.pop("DISPLAY", None)
    server_env.pop("Q7_VULKAN_VALIDATION", None)
    server = subprocess.Popen([build + "/q7mp", "+set", "net_peerPort", port, "+set", "g_gametype", "war", "+map",
                               "mp_testmap", "+unattended"], cwd=game_folder(build, root, tag + "_s"),
                              stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env=server_env)
    time.sleep(10)
    out = os.path.join(root, tag + ".fps")
    env = overlay_env(out)
    env["DISPLAY"] = display
    passes = os.path.join(root, tag + ".passes")
    if pass_times:
        env["Q7_GPU_PASS_TIMES"] = passes
    client = subprocess.Popen([build + "/q7mp", "+set", "0x72C6D8D9", "0", "+set", "0x6E536C59", "1280", "+set",
                               "0xF5470D48", "720", "+set", "0xF264C46C", "0", "+connect", "127.0.0.1:" + port,
                               "+unattended"], cwd=game_folder(build, root, tag + "_c"), stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    time.sleep(20)  # the map is loaded and the view has settled
    skip = max(0, len(overlay_rates(out, 0)))
    before = thread_times(client.pid)
    time.sleep(seconds)
    after = thread_times(client.pid)
    rates = overlay_rates(out, skip)
    for p in (client, server):
        try:
            p.stdin.write(b"quit\n")
            p.stdin.flush()
        except OSError:
            pass
    for p in (client, server):
        try:
            p.wait(timeout=20)
        except subprocess.TimeoutExpired:
            p.kill()
    if pass_times and os.path.exists(passes):
        print(open(passes).read(), end="", flush=True)
    frames = sum(rates) * 0.5
    fps = sum(rates) / len(rates) if rates else 0.0
    spent = {k: after.get(k, 0.0) - before.get(k, 0.0) for k in after}
    return fps, frames, spent


def vkcube_round(display, root, tag, frames=600):
    out = os.path.join(root, tag + ".fps")
    env = overlay_env(out)
    env["DISPLAY"] = display
    subprocess.run(["vkcube", "--width", "1280", "--height", "720", "--present_mode", "0", "--c", str(frames)], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    rates = overlay_rates(out, 2)
    return sum(rates) / len(rates) if rates else 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", action="append", required=True)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--pass-times", action="store_true")
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix="q7bench_")
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    display = ":" + xvfb.stdout.readline().decode().strip()
    results = {b: [] for b in args.build}
    cubes = []
    try:
        for r in range(args.rounds):
            for i, build in enumerate(args.build):
                cubes.append(vkcube_round(display, root, f"cube{r}_{i}"))
                results[build].append(engine_round(build, display, args.seconds, root, f"engine{r}_{i}", args.pass_times))
                fps, frames, spent = results[build][-1]
                device = sum(v for k, v in spent.items() if k.startswith("llvmpipe"))
                print(f"round {r + 1} {build}: {fps:.1f} frames/s, device threads {1000 * device / frames if frames else 0:.1f} ms "
                      f"a frame, vkcube {cubes[-1]:.1f} frames/s", flush=True)
    finally:
        xvfb.kill()
        shutil.rmtree(root, ignore_errors=True)
    cube = sum(cubes) / len(cubes)
    print(f"vkcube: {cube:.1f} frames/s ({1000 / cube if cube else 0:.2f} ms a frame)")
    base = None
    for build in args.build:
        fps = sum(x[0] for x in results[build]) / len(results[build])
        frames = sum(x[1] for x in results[build])
        render = sum(x[2].get("RenderThread", 0.0) + x[2].get("Backend", 0.0) for x in results[build])
        main_thread = sum(x[2].get("main", 0.0) for x in results[build])
        # The software device's rasterising threads: its work a frame, which the machine's load
        # stretches in time but not in processor time.
        device = sum(v for x in results[build] for k, v in x[2].items() if k.startswith("llvmpipe"))
        per = lambda t: 1000.0 * t / frames if frames else 0.0
        base = base or fps
        print(f"{build}: {fps:.1f} frames/s ({1000 / fps if fps else 0:.2f} ms, {cube / fps if fps else 0:.1f}x vkcube's frame "
              f"time, {fps / base if base else 0:.2f}x the first build's rate); processor time a frame: render thread "
              f"{per(render):.2f} ms, main thread {per(main_thread):.2f} ms, device threads {per(device):.1f} ms")
        names = {}
        for x in results[build]:
            for k, v in x[2].items():
                names[k] = names.get(k, 0.0) + v
        # The whole process: a change that moves work between the device's queue thread (which
        # carries the engine's name) and its rasterising threads shows here, not above.
        print(f"   all threads {per(sum(names.values())):.1f} ms a frame")
        top = sorted(names.items(), key=lambda kv: -kv[1])[:6]
        print("   threads: " + ", ".join(f"{k} {per(v):.2f} ms" for k, v in top))


if __name__ == "__main__":
    sys.exit(main())
