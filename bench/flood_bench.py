#!/usr/bin/env python3
"""End-to-end cost of showing game text: the real client under an Xvfb display of its own,
connected to tools/game_server.py --flood on 127.0.0.1, over the TLS text link or the
packet link. Run by hand, never as a test:

    python3 bench/flood_bench.py [--client build/release/app/quendris] [--link tls|packet|both]
                                 [--lines 100000] [--idle 30] [--trickle 20 --trickle-seconds 30]
                                 [--window-manager openbox] [--small-records [line|byte]]

For each link it prints, from /proc (CPU is user+sys time; on a busy machine the CPU
figures vary by a quarter and the wall times more, so measure on a quiet one):
  - idle: client CPU over --idle seconds while connected and quiet;
  - flood: client CPU, its RSS growth and the wall time for --lines lines of 80 characters
    with four colour changes each, scaled to 100,000 lines, and the lines per second;
  - trickle: client CPU while --trickle lines per second arrive for --trickle-seconds.
The X server's CPU is printed beside the client's, so work moved into it shows.
With --small-records the server sends each line in a TLS record of its own (on the packet
link as a frame of its own), as fast as the socket takes them (tools/game_server.py
--small-records), instead of filling 4096-byte (text link) or 16 KiB (packet link) records:
the pace of a server that writes every line as soon as it is made. --small-records byte
sends every byte in a record of its own.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User plus system time of a process, in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def tcp_queues(port):
    """(receive queue of the client's end, send queue of the server's end) of the
    connection to the server port, from /proc/net/tcp; None when not found."""
    rx = tx = None
    with open("/proc/net/tcp") as f:
        next(f)
        for line in f:
            parts = line.split()
            local, remote, queues = parts[1], parts[2], parts[4]
            tx_queue, rx_queue = (int(q, 16) for q in queues.split(":"))
            if int(remote.split(":")[1], 16) == port:
                rx = rx_queue
            elif int(local.split(":")[1], 16) == port and parts[3] == "01":
                tx = tx_queue
    return None if rx is None or tx is None else (rx, tx)


class server_process:
    def __init__(self, certs, packet, small_records=None):
        argv = [sys.executable, os.path.join(ROOT, "tools", "game_server.py"), "--port", "0",
                "--cert", os.path.join(certs, "server.pem"),
                "--key", os.path.join(certs, "server.key"), "--flood"]
        if packet:
            argv.append("--packet")
        if small_records:
            argv += ["--small-records", small_records]
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline()
        match = re.search(r":(\d+)$", first.strip())
        if not match:
            raise SystemExit("the flood server did not start: " + first)
        self.port = int(match.group(1))
        self.events = []
        self.lock = threading.Condition()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stdout:
            with self.lock:
                self.events.append(line.strip())
                self.lock.notify_all()

    def wait_for(self, prefix, timeout):
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for i, event in enumerate(self.events):
                    if event.startswith(prefix):
                        del self.events[: i + 1]
                        return event
                left = deadline - time.monotonic()
                if left <= 0:
                    raise SystemExit(f"no '{prefix}' from the flood server")
                self.lock.wait(left)

    def stop(self):
        self.process.kill()
        self.process.wait()


def start_display():
    read_end, write_end = os.pipe()
    # -noreset: the clients of one run (the window manager, the client of each link,
    # xdotool) come and go, and a client that connects while the server resets after its
    # last client left cannot open the display.
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0",
                             "1280x1024x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        c = os.read(read_end, 1)
        if not c:
            break
        number += c
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def xdotool(display, *arguments):
    return subprocess.call(["xdotool", *arguments], env=dict(os.environ, DISPLAY=display),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def type_line(display, text):
    xdotool(display, "type", "--delay", "10", "--", text)
    xdotool(display, "key", "Return")


def wait_until_drained(server, client_pid, timeout):
    """After the server handed over its last byte: waits until the connection's queues are
    empty and the client's CPU time stops rising (it has shown what it read)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        queues = tcp_queues(server.port)
        if queues == (0, 0):
            break
        time.sleep(0.02)
    drained = time.monotonic()
    last = cpu_seconds(client_pid)
    while time.monotonic() < deadline:
        time.sleep(0.2)
        now = cpu_seconds(client_pid)
        if now - last <= 0.02:
            break
        last = now
    return drained


def measure_link(args, link, certs, home):
    packet = link == "packet"
    xvfb, display = start_display()
    # A desktop runs a window manager, and the toolkit asks for one on every frame until
    # it finds one.
    manager = None
    if args.window_manager:
        manager = subprocess.Popen(args.window_manager.split(),
                                   env=dict(os.environ, DISPLAY=display),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
    server = server_process(certs, packet, args.small_records)
    env = dict(os.environ, DISPLAY=display, HOME=home, NO_AT_BRIDGE="1", GDK_BACKEND="x11",
               QUENDRIS_SERVER_HOST="127.0.0.1", QUENDRIS_WEB_HOST="127.0.0.1",
               QUENDRIS_TLS_CA_FILE=os.path.join(certs, "ca.pem"), LC_ALL="C.UTF-8")
    client = subprocess.Popen([args.client], env=env, cwd=home, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    results = {}
    try:
        for _ in range(200):
            if xdotool(display, "search", "--onlyvisible", "--name", "^Quendris") == 0:
                break
            time.sleep(0.1)
        xdotool(display, "search", "--onlyvisible", "--name", "^Quendris", "windowfocus",
                "--sync")
        time.sleep(1.0)
        type_line(display, ("connect " if packet else "ssl ") + str(server.port))
        time.sleep(3.0)  # connect, handshake, login and the first screen
        if tcp_queues(server.port) is None:
            raise SystemExit(f"the client did not connect over the {link} link")

        if args.idle > 0:
            c0, x0 = cpu_seconds(client.pid), cpu_seconds(xvfb.pid)
            time.sleep(args.idle)
            c1, x1 = cpu_seconds(client.pid), cpu_seconds(xvfb.pid)
            results["idle"] = (100 * (c1 - c0) / args.idle, 100 * (x1 - x0) / args.idle)

        if args.lines > 0:
            rss0 = rss_mib(client.pid)
            c0, x0 = cpu_seconds(client.pid), cpu_seconds(xvfb.pid)
            type_line(display, f"flood {args.lines}")
            server.wait_for("flood start", 30)
            start = time.monotonic()
            sent = server.wait_for("flood sent", 3600).split()
            drained = wait_until_drained(server, client.pid, 600)
            c1, x1 = cpu_seconds(client.pid), cpu_seconds(xvfb.pid)
            wall = drained - start
            scale = 100000 / args.lines
            results["flood"] = {
                "cpu": (c1 - c0) * scale, "xcpu": (x1 - x0) * scale,
                "wall": wall * scale, "lines_per_s": args.lines / wall,
                "rss_growth": (rss_mib(client.pid) - rss0) * scale,
                "wire_kib": int(sent[3]) / 1024 if not packet else None,
            }

        if args.trickle > 0 and args.trickle_seconds > 0:
            c0, x0 = cpu_seconds(client.pid), cpu_seconds(xvfb.pid)
            type_line(display, f"trickle {args.trickle} {args.trickle_seconds}")
            server.wait_for("flood start", 30)
            start = time.monotonic()
            server.wait_for("flood sent", args.trickle_seconds + 60)
            wait_until_drained(server, client.pid, 60)
            wall = time.monotonic() - start
            c1, x1 = cpu_seconds(client.pid), cpu_seconds(xvfb.pid)
            results["trickle"] = (100 * (c1 - c0) / wall, 100 * (x1 - x0) / wall)
    finally:
        client.send_signal(signal.SIGKILL)
        client.wait()
        server.stop()
        if manager:
            manager.terminate()
            manager.wait()
        xvfb.terminate()
        xvfb.wait()
    return results


def report(link, results, args):
    name = "TLS text link" if link == "tls" else "packet link"
    if args.small_records:
        name += f", a TLS record per {args.small_records}"
    print(f"== {name}")
    if "idle" in results:
        client, x = results["idle"]
        print(f"idle, connected and quiet, {args.idle} s: client {client:.2f} % of a core "
              f"(X server {x:.2f} %)")
    if "flood" in results:
        f = results["flood"]
        print(f"flood of {args.lines} lines, per 100,000 lines: client CPU {f['cpu']:.2f} s "
              f"(X server {f['xcpu']:.2f} s), wall {f['wall']:.1f} s, "
              f"{f['lines_per_s']:.1f} lines/s, RSS growth {f['rss_growth']:.1f} MiB")
        if link == "tls":
            # The text link reads at most 4096 bytes per 20 ms pass.
            limit = f["wire_kib"] * 1024 / 4096 * 0.020 * 100000 / args.lines
            print(f"  the link's own limit for these bytes: {limit:.1f} s "
                  f"(wall is {100 * f['wall'] / limit:.0f} % of it)")
    if "trickle" in results:
        client, x = results["trickle"]
        print(f"steady {args.trickle} lines/s for {args.trickle_seconds} s: client "
              f"{client:.2f} % of a core (X server {x:.2f} %)")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--client", default=os.path.join(ROOT, "build", "release", "app",
                                                         "quendris"))
    parser.add_argument("--link", choices=["tls", "packet", "both"], default="both")
    parser.add_argument("--lines", type=int, default=100000)
    parser.add_argument("--idle", type=int, default=30)
    parser.add_argument("--trickle", type=int, default=20)
    parser.add_argument("--trickle-seconds", type=int, default=30)
    parser.add_argument("--window-manager", default="",
                        help="a window manager command to run on the display, as on a desktop "
                             "(e.g. openbox)")
    parser.add_argument("--small-records", nargs="?", const="line", choices=["line", "byte"],
                        help="the server sends each line (or each byte) in a TLS record of its "
                             "own")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is needed (scripts/install-deps.sh installs it)")
    # The client runs in its own home directory: a relative path is taken from here.
    args.client = os.path.abspath(args.client)
    if not os.access(args.client, os.X_OK):
        raise SystemExit(f"no client at {args.client}; build it first")
    with open("/proc/loadavg") as f:
        print("load average at start:", " ".join(f.read().split()[:3]))
    with tempfile.TemporaryDirectory() as certs, tempfile.TemporaryDirectory() as home:
        if subprocess.call(["bash", os.path.join(ROOT, "tools", "make_test_certs.sh"), certs],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) != 0:
            raise SystemExit("could not make the test certificates")
        for link in (["tls", "packet"] if args.link == "both" else [args.link]):
            report(link, measure_link(args, link, certs, home), args)
    with open("/proc/loadavg") as f:
        print("load average at end:", " ".join(f.read().split()[:3]))


if __name__ == "__main__":
    main()
