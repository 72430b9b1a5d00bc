#!/usr/bin/env python3
"""The README's promise, kept: after `source build/default/demo.env` every example runs as written.

  readme_examples.py BUILD_DIR examples   runs each ```sh block of the README made of commands
                                          (veltrane, curl, source, cd, NAME=...) in one shell
                                          against a stand-in that scripts/demo.sh --no-windows
                                          serves; a "$ " line's output must be the lines under it
  readme_examples.py BUILD_DIR sessions   two demo sessions, a deep link run in each: the second
                                          run's changes hold no new and no gone row, as the pages
                                          keep their addresses; a session on another port does

Each run has a home folder of its own, so nothing of the user's settings or history takes part.
"""

import os
import re
import shlex
import signal
import socket
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
COMMAND_WORDS = ("veltrane", "curl", "source", "cd", "jq")


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def free_port_base():
    # A port that is free now, so that parallel test runs do not meet at 8180.
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Session:
    """scripts/demo.sh --no-windows with its own demo.env, stopped on leaving."""

    def __init__(self, build, folder, port):
        self.env_file = os.path.join(folder, "demo", "demo.env")
        if os.path.exists(self.env_file):
            os.remove(self.env_file)
        env = dict(os.environ, VELTRANE_BUILD_DIR=build, VELTRANE_DEMO_ENV=self.env_file,
                   VELTRANE_DEMO_PORT=str(port))
        self.log = open(os.path.join(folder, "demo-%d.log" % port), "w+")
        self.process = subprocess.Popen([os.path.join(SOURCE, "scripts", "demo.sh"), "--no-windows"], env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)

    def __enter__(self):
        for _ in range(300):
            if os.path.exists(self.env_file):
                return self
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        self.log.seek(0)
        fail("scripts/demo.sh wrote no demo.env:\n" + self.log.read())

    def __exit__(self, *unused):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=30)
        self.log.seek(0)
        return False

    def variables(self):
        # What `source demo.env` sets, read by the shell itself.
        out = subprocess.run(["bash", "-c", "source %s && env -0" % shlex.quote(self.env_file)], check=True,
                             capture_output=True).stdout.decode()
        return dict(item.split("=", 1) for item in out.split("\0") if "=" in item)


def private_environment(folder):
    home = os.path.join(folder, "home")
    os.makedirs(home, exist_ok=True)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("VELTRANE_") and k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
    return env


def example_blocks(readme):
    """(line number, [lines]) of each ```sh block whose every line is a command of the demo."""
    blocks, block, start, inside = [], [], 0, False
    for number, line in enumerate(open(readme, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not inside and line.strip() == "```sh":
            inside, block, start = True, [], number
        elif inside and line.strip() == "```":
            inside = False
            blocks.append((start, block))
        elif inside:
            block.append(line)
    examples = []
    for start, lines in blocks:
        commands = [l for l in lines if l.strip() and not l.startswith("#")]
        expected_output = any(l.startswith("$ ") for l in commands)
        words = [re.sub(r"^\$ ", "", l).split()[0] for l in commands if not expected_output or l.startswith("$ ")]
        if words and all(w in COMMAND_WORDS or re.match(r"^[A-Za-z_]+=", w) for w in words):
            examples.append((start, lines))
    return examples


def run_block(start, lines, env, cwd):
    """Runs the block in one shell; each "$ " command apart, its output against the lines under it."""
    if any(l.startswith("$ ") for l in lines):
        command, wanted = None, []
        for line in lines + ["$ "]:
            if line.startswith("$ "):
                if command:
                    got = subprocess.run(["bash", "-c", "set -o pipefail; " + command], env=env, cwd=cwd,
                                         capture_output=True, text=True, timeout=300)
                    if got.returncode != 0 or got.stdout.splitlines() != wanted:
                        fail("README line %d: %s\nexit %d, wrote:\n%s%s\nthe README shows:\n%s" %
                             (start, command, got.returncode, got.stdout, got.stderr, "\n".join(wanted)))
                command, wanted = line[2:], []
            elif line.strip():
                wanted.append(line)
        return
    script = "set -euo pipefail\n" + "\n".join(lines) + "\n"
    got = subprocess.run(["bash", "-c", script], env=env, cwd=cwd, capture_output=True, text=True, timeout=600)
    if got.returncode != 0:
        fail("README block at line %d exited %d:\n%s\n--- stdout\n%s--- stderr\n%s" %
             (start, got.returncode, "\n".join(lines), got.stdout, got.stderr))


def examples(build, folder):
    blocks = example_blocks(os.path.join(SOURCE, "README.md"))
    if not any(l.startswith("source ") for _, lines in blocks for l in lines):
        fail("the README no longer says to source demo.env")
    with Session(build, folder, free_port_base()) as session:
        env = private_environment(folder)
        env.update(session.variables())
        # The README's own first block (source, cd) ran in the user's shell: the rest runs where it leads.
        cwd = env["VELTRANE_DEMO_SAMPLES"]
        for start, lines in blocks:
            lines = [l for l in lines if not l.startswith("source ")]
            lines = [l.replace("build/default/demo.env", session.env_file) for l in lines]
            run_block(start, lines, env, cwd)
            print("README line %d: ran %d lines" % (start, len(lines)))


def deeplink_changes(env, cwd, compare=True):
    """A deep link run, then the kinds of the change rows against the run before (none: compare=False)."""
    run = subprocess.run(["veltrane", "deeplink", "http://garden-tools.com", "-q", "-o", "run.csv"], env=env,
                         cwd=cwd, capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        fail("deeplink exited %d: %s" % (run.returncode, run.stderr))
    if not compare:
        return []
    changes = subprocess.run(["veltrane", "history", "changes", "--site", "garden-tools.com"], env=env, cwd=cwd,
                             capture_output=True, text=True, timeout=60)
    if changes.returncode != 0:
        fail("history changes exited %d: %s" % (changes.returncode, changes.stderr))
    return [row.split(",")[0] for row in changes.stdout.splitlines()[1:]]


def sessions(build, folder):
    port = free_port_base()
    env = private_environment(folder)
    took = None
    for session_number in (1, 2):
        with Session(build, folder, port) as session:
            variables = session.variables()
            if took and variables["VELTRANE_DEMO_PORT"] != took:
                fail("the second session took port %s, the first %s" % (variables["VELTRANE_DEMO_PORT"], took))
            took = variables["VELTRANE_DEMO_PORT"]
            kinds = deeplink_changes(dict(env, **variables), variables["VELTRANE_DEMO_SAMPLES"], session_number == 2)
            if session_number == 2:
                moved = [k for k in kinds if k in ("new", "gone")]
                if moved:
                    fail("a second session on the same port gave %d new or gone rows" % len(moved))
                print("two sessions on port %s: changes of kinds %s, none new or gone" % (took, sorted(set(kinds))))
    # The check above can fail: on another port every page has another address.
    with Session(build, folder, free_port_base()) as session:
        variables = session.variables()
        kinds = deeplink_changes(dict(env, **variables), variables["VELTRANE_DEMO_SAMPLES"])
        if "new" not in kinds or "gone" not in kinds:
            fail("a session on another port gave no new and gone rows: %s" % sorted(set(kinds)))
        print("a session on port %s: new and gone rows, as expected" % variables["VELTRANE_DEMO_PORT"])


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("examples", "sessions"):
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="veltrane-readme-") as folder:
        (examples if sys.argv[2] == "examples" else sessions)(build, folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
