#!/usr/bin/env python3
"""A mail link with a long body in the real program, this build beside another (the previous one).

For each build, under its own virtual X display and in a fresh home: start Orvane, hand it a
mail link over the later-start socket (a command line cannot hold more than 128 KiB), and
  - "word": the body one unbroken word of N characters: seconds from the link taken to its
    window shown, then until a later start is answered (a program held in the text box's layout
    answers late);
  - "typing": a body of about 1 MB in lines of 70 characters (raw line ends, which every build
    reads alike): the program's CPU seconds for 40 keystrokes typed into that body.
Prints one line per build and measure, then the ratios this/other.

  bench/compose/mail-link-typing.py BUILD OTHER_BUILD [--word N] [--word-cap SECONDS]
Needs xvfb-run, xdotool.
"""
import argparse, os, shutil, socket, struct, subprocess, sys, tempfile, time


def monotonic_ms():
    return int(time.clock_gettime(time.CLOCK_MONOTONIC) * 1000)


def hand_over(path, message, wait_s):
    """Hands `message` to the program listening on `path`; True when it took it in time."""
    deadline = monotonic_ms() + int(wait_s * 1000)
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(wait_s)
    try:
        s.connect(path)
        data = message.encode("utf-8", "surrogateescape")
        s.sendall(b"OVI2" + struct.pack(">QI", deadline, len(data)) + data)
        if s.recv(1) != b"A":
            return False
        if monotonic_ms() >= deadline:
            return False
        s.sendall(b"G")
        return True
    except OSError:
        return False
    finally:
        s.close()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def settle(pid, quiet=0.5, cap=600):
    """Waits until the process has used no CPU for `quiet` seconds; its CPU seconds then."""
    end = time.time() + cap
    last = cpu_seconds(pid)
    still = time.time()
    while time.time() < end:
        time.sleep(0.1)
        now = cpu_seconds(pid)
        if now != last:
            last, still = now, time.time()
        elif time.time() - still >= quiet:
            break
    return last


def window(pid, title, tries=300):
    for _ in range(tries):
        r = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", title],
                           capture_output=True, text=True)
        if r.stdout.split():
            return r.stdout.split()[0]
        time.sleep(0.1)
    return None


def one_build(build, args):
    home = tempfile.mkdtemp(prefix="orvane-bench-")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
               XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=home + "/runtime")
    env.pop("QT_QPA_PLATFORM", None)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    reg = env["XDG_CONFIG_HOME"] + "/orvane/registry/HKEY_LOCAL_MACHINE.reg"
    os.makedirs(os.path.dirname(reg))
    with open(reg, "w", newline="") as f:
        f.write('Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestova]\r\n"E0"="Outbox"\r\n'
                '"E1"="Work"\r\n"Def"="1"\r\n"Splash"="0"\r\n"ShowTips"="0"\r\n"AutoQuote"="0"\r\n')
    program = subprocess.Popen([build + "/bin/Orvane"], cwd=home, env=env, stderr=subprocess.DEVNULL)
    results = {}
    try:
        if not window(program.pid, "You have "):
            raise RuntimeError("no main window")
        st = os.stat(env["XDG_CONFIG_HOME"] + "/orvane")
        path = f"{env['XDG_RUNTIME_DIR']}/orvane-{st.st_dev:x}-{st.st_ino:x}.socket"

        # Typing in a 1 MB body of short lines.
        line = ("typing in a long body " * 4)[:70]
        body = "\n".join([line] * (1_000_000 // 71))
        if not hand_over(path, "mailto:a@example.net?subject=Typing&body=" + body, 60):
            raise RuntimeError("the typing link was not taken")
        w = window(program.pid, "^Typing, a@example.net$")
        if not w:
            raise RuntimeError("no window for the typing link")
        settle(program.pid)
        # A click in the body gives it the caret (there is no window manager to activate it).
        geo = dict(kv.split("=") for kv in subprocess.run(["xdotool", "getwindowgeometry", "--shell", w],
                                                          capture_output=True, text=True).stdout.split())
        subprocess.run(["xdotool", "mousemove", "--sync", str(int(geo["X"]) + int(geo["WIDTH"]) // 2),
                        str(int(geo["Y"]) + int(geo["HEIGHT"]) * 3 // 4), "click", "1"], check=False)
        subprocess.run(["xdotool", "key", "ctrl+End"], check=False)
        settle(program.pid)
        before = cpu_seconds(program.pid)
        subprocess.run(["xdotool", "type", "--delay", "25", "x" * 40], check=False)
        results["typing_cpu_s"] = settle(program.pid) - before

        # One unbroken word.
        word = "w" * args.word
        if not hand_over(path, "mailto:a@example.net?subject=Word&body=" + word, 60):
            raise RuntimeError("the word link was not taken")
        t0 = time.time()
        shown = window(program.pid, "^Word, a@example.net$", int(args.word_cap * 10))
        results["word_window_s"] = time.time() - t0 if shown else float("inf")
        # Then a later start: answered once the program is free again.
        t1 = time.time()
        answered = shown and hand_over(path, "-m", args.word_cap)
        results["word_answer_s"] = time.time() - t1 if answered else float("inf")
    finally:
        program.kill()
        program.wait()
        shutil.rmtree(home, ignore_errors=True)
    return results


def main():
    if not os.environ.get("ORVANE_BENCH_DISPLAY"):
        os.environ["ORVANE_BENCH_DISPLAY"] = "1"
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-noreset -screen 0 1280x1024x24 -dpi 96",
                               sys.executable, *sys.argv])
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("other")
    p.add_argument("--word", type=int, default=120000)
    p.add_argument("--word-cap", type=float, default=60)
    args = p.parse_args()
    ours = one_build(os.path.abspath(args.build), args)
    theirs = one_build(os.path.abspath(args.other), args)
    for name, r in (("this", ours), ("other", theirs)):
        print(f"{name}: typing_cpu_s={r['typing_cpu_s']:.3f} word_{args.word}_window_s={r['word_window_s']:.2f} "
              f"then_answer_s={r['word_answer_s']:.2f}")
    ratio = lambda k: ours[k] / max(theirs[k], 1e-9)
    for r in (ours, theirs):
        r["word_total_s"] = r["word_window_s"] + r["word_answer_s"]
    print(f"ratio this/other: typing={ratio('typing_cpu_s'):.2f} word_until_answered={ratio('word_total_s'):.3f}")


if __name__ == "__main__":
    main()
