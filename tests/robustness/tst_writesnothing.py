#!/usr/bin/env python3
"""Drives the real program through a whole session under Xvfb while strace watches every process
it starts, with HOME pointed at an empty folder, then checks that nothing was opened for writing
outside temporary space (the session's own temporary and runtime folders), and that no socket was
connected to an internet address.

    tst_writesnothing.py RUNTIME_DIR

RUNTIME_DIR holds zarnivo, dat/ and, once built, zarnivo-preview. The mail and home-page
commands are left out: they hand their addresses to the desktop (xdg-open), whose programs are
not the program's business. Exits 77 (skipped) when Xvfb, xdotool or strace is missing.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77

# Everything that can create, change or remove a file, and every way onto the network.
TRACED = ("open,openat,openat2,creat,truncate,rename,renameat,renameat2,unlink,unlinkat,rmdir,mkdir,mkdirat,"
          "link,linkat,symlink,symlinkat,connect,bind,sendto,execve")
WRITE_FLAGS = ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND")

# The main window's layout (627x430): toolbar buttons sit in a panel at (8, 27).
PANEL = (8, 27)
TOOLBAR_X = {"preview": 14, "copy": 71, "music": 128, "about": 185, "help": 242, "author": 299, "exit": 470}
CODE_WINDOW = (181 + 60, 81 + 60)
STUDIO_BUTTON = (535 + 35, 36 + 19)


def toolbar(name):
    return PANEL[0] + TOOLBAR_X[name] + 15, PANEL[1] + 4 + 10


class Session:
    def __init__(self, scratch, display, env):
        self.scratch = scratch
        self.display = display
        self.env = env
        self.steps = []

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise RuntimeError("xdotool %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout.split()

    def windows(self, pid):
        return self.xdotool("search", "--onlyvisible", "--pid", str(pid), check=False)

    def wait_for(self, what, condition, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.2)
        raise RuntimeError("timed out waiting for " + what)


def stat_fields(pid):
    """The fields of /proc/PID/stat after the command name (field 3 onwards); None once the
    process is gone. The name is cut off first: it may itself hold spaces and parentheses."""
    try:
        with open("/proc/%s/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return None


def cpu_ticks(pid):
    """Processor time a process has used, all its threads together; None once it is gone."""
    fields = stat_fields(pid)
    return None if fields is None else int(fields[11]) + int(fields[12])


def wait_while_working(process, pid, what, quiet_seconds=30):
    """Waits for a traced run to end for as long as the traced process keeps working: on a busy
    machine, under strace, ending can take long (the music may still be reading its SoundFont).
    Thirty seconds without any processor time used is a hang."""
    used = cpu_ticks(pid)
    while True:
        try:
            process.wait(timeout=quiet_seconds)
            return
        except subprocess.TimeoutExpired:
            now = cpu_ticks(pid)
            # Gone, the tracer ends with it, within the next wait.
            if used is None or (now is not None and now <= used):
                raise RuntimeError("timed out waiting for " + what)
            used = now


def children(parent):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        fields = stat_fields(entry)
        if fields is not None and int(fields[1]) == parent:
            found.append(int(entry))
    return sorted(found)


def child_pid(parent):
    """The first child of a process (the traced program under strace)."""
    found = children(parent)
    return found[0] if found else None


def end_tree(process):
    """Ends a traced run that did not finish: the tracer, and every process it was tracing."""
    tree, todo = [], [process.pid]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children(pid))
    for pid in reversed(tree):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    process.wait()


def start_xvfb(scratch):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=scratch)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def start_session_bus(env):
    """A private D-Bus session bus, as every desktop has, so nothing needs to start one."""
    if not shutil.which("dbus-daemon"):
        return None
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    return bus


def start_sound_server(env, scratch):
    """A PulseAudio server with a null sink, as a desktop has, so that the music really plays and
    what its sound library does is seen. The server keeps its own files under a home of its own:
    the program's home starts without the library's cookie, as on a first run."""
    if not shutil.which("pulseaudio"):
        return None
    server_env = dict(env, HOME=os.path.join(scratch, "sound-server-home"))
    os.makedirs(server_env["HOME"])
    started = subprocess.run(["pulseaudio", "-D", "--exit-idle-time=-1", "-n", "--load=module-null-sink",
                              "--load=module-native-protocol-unix"], env=server_env, cwd=scratch,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    return server_env if started.returncode == 0 else None


def stop_sound_server(server_env):
    subprocess.run(["pulseaudio", "--kill"], env=server_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=30)


def traced(log, command, env, cwd):
    return subprocess.Popen(["strace", "-f", "-qq", "-y", "-s", "512", "-e", "trace=" + TRACED, "-o", log, "--",
                             *command], env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def drive_main_program(session, runtime, log, preview):
    """Start, open entries, about, help, author, copy, music on and off, the studio window, exit."""
    program = traced(log, [os.path.join(runtime, "zarnivo")], session.env, session.scratch)
    try:
        pid = session.wait_for("the program to start", lambda: child_pid(program.pid))
        main = session.wait_for("the main window", lambda: session.windows(pid))[0]
        resting = {main}  # windows that stay open: a dialog is any other
        session.xdotool("windowmove", "--sync", main, "0", "0")
        session.xdotool("windowfocus", "--sync", main)
        time.sleep(1)

        def click(x, y, settle=0.8):
            session.xdotool("mousemove", "--window", main, str(x), str(y))
            session.xdotool("click", "1")
            time.sleep(settle)

        def key(*keys, settle=0.6):
            session.xdotool("key", "--delay", "80", *keys)
            time.sleep(settle)

        def dialog(what):
            """The window that came up over the main window, focused."""
            others = session.wait_for(what, lambda: [w for w in session.windows(pid) if w not in resting], 15)
            session.xdotool("windowfocus", "--sync", others[0])
            return others[0]

        def no_dialog(what):
            session.wait_for(what + " to close", lambda: set(session.windows(pid)) <= resting, 15)

        # The catalogue has the keyboard focus: the first entry, then two more further down.
        key("Down", "Right", "Down", "Return")
        session.steps.append("opened an entry")
        key("Down", "Return")
        key("Down", "Down", "Return")
        session.steps.append("opened two more entries")
        if preview:
            # The helper starts with the first preview; its window shows the effect for a while.
            click(*toolbar("preview"), settle=0)
            try:
                helper = session.wait_for("the preview helper", lambda: child_pid(pid), 5)
            except RuntimeError:
                helper = None
            if helper:
                shown = session.wait_for("the preview window", lambda: session.windows(helper), 60)
                time.sleep(3)
                # There is no window manager: put the preview beside the main window, not over it.
                for window in shown:
                    session.xdotool("windowmove", "--sync", window, "660", "0")
                session.steps.append("preview shown")
                # An effect with settings brings its settings panel along; it stays open.
                resting.update(session.windows(pid))
            else:
                session.steps.append("preview (no helper started)")
            session.xdotool("windowraise", main)
            session.xdotool("windowfocus", "--sync", main)
        for name in ("about", "help", "author"):
            click(*toolbar(name))
            session.steps.append(name)
        click(*CODE_WINDOW)
        key("ctrl+a")
        click(*toolbar("copy"))
        session.steps.append("copy")

        # Without a sound device the music reports that in a message box; Return closes it.
        click(*toolbar("music"), settle=2)
        extra = [w for w in session.windows(pid) if w not in resting]
        if extra:
            session.xdotool("windowfocus", "--sync", extra[0])
            key("Return")
            no_dialog("the music's message")
            session.steps.append("music on (no audio device: message answered)")
        else:
            session.steps.append("music on")
        session.xdotool("windowfocus", "--sync", main)
        click(*toolbar("music"))
        session.steps.append("music off")

        click(*STUDIO_BUTTON, settle=1)
        dialog("the studio window")
        key("Escape")
        no_dialog("the studio window")
        session.steps.append("studio window opened and closed")

        session.xdotool("windowfocus", "--sync", main)
        click(*toolbar("exit"), settle=1)
        dialog("the exit question")
        key("Return", settle=0)
        wait_while_working(program, pid, "the program to end after its exit question was answered")
        session.steps.append("exit answered yes")
        return program.returncode
    finally:
        if program.poll() is None:
            end_tree(program)


def run_preview_check(session, runtime, log):
    """The preview helper on its own, showing two real effects, for when the program does not start it."""
    dat = os.path.join(runtime, "dat")
    snippets = sorted(os.path.join(dat, "3", name) for name in os.listdir(os.path.join(dat, "3")))[:2]
    helper = traced(log, [os.path.join(runtime, "zarnivo-preview"), "--check", "--jobs", "1", *snippets],
                    session.env, session.scratch)
    try:
        helper.wait(timeout=300)
    finally:
        if helper.poll() is None:
            end_tree(helper)
    return helper.returncode


# ---------------------------------------------------------------------------------------------

CALL = re.compile(r"^(\d+)\s+(\w+)\((.*)\)\s+=\s+(.*)$")
PATH_ARG = re.compile(r'"((?:[^"\\]|\\.)*)"')
FD_PATH = re.compile(r"^-?\d+<(.*)>$")


def joined_calls(log):
    """(pid, call, arguments, result) for each finished call, joining calls strace split in two."""
    pending = {}
    with open(log, errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            match = re.match(r"^(\d+)\s+(.*) <unfinished \.\.\.>$", line)
            if match:
                pending[match.group(1)] = match.group(2)
                continue
            match = re.match(r"^(\d+)\s+<\.\.\. \w+ resumed>(.*)$", line)
            if match:
                line = match.group(1) + " " + pending.pop(match.group(1), "") + match.group(2)
            match = CALL.match(line)
            if match:
                yield match.groups()


def split_arguments(text):
    """Top-level comma-separated arguments of a call."""
    parts, depth, quoted, current = [], 0, False, ""
    i = 0
    while i < len(text):
        c = text[i]
        if quoted:
            current += c
            if c == "\\":
                current += text[i + 1]
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
            current += c
        elif c in "{[(<":
            depth += 1
            current += c
        elif c in "}])>":
            depth -= 1
            current += c
        elif c == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += c
        i += 1
    if current.strip():
        parts.append(current.strip())
    return parts


def unquote(text):
    return bytes(text, "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8", "replace")


def resolve(directory_argument, path, cwd):
    if path.startswith("/"):
        return os.path.normpath(path)
    match = FD_PATH.match(directory_argument or "")
    base = match.group(1) if match else cwd
    return os.path.normpath(os.path.join(base, path))


class Verdict:
    def __init__(self, allowed_areas, allowed_files=()):
        self.allowed_areas = allowed_areas
        self.allowed_files = allowed_files
        self.allowed = {}
        self.forbidden = []
        self.connections = {}
        self.internet = []
        self.programs = []
        self.reads = set()

    def area(self, path):
        for name, exact in self.allowed_files:
            if path == exact:
                return name
        for name, prefix in self.allowed_areas:
            if path == prefix.rstrip("/") or path.startswith(prefix):
                return name
        return None

    def writing(self, pid, call, path, result):
        area = self.area(path)
        if area:
            self.allowed[area] = self.allowed.get(area, 0) + 1
        else:
            self.forbidden.append("%s %s(%s) = %s" % (pid, call, path, result))

    def add(self, log, cwd):
        for pid, call, arguments, result in joined_calls(log):
            args = split_arguments(arguments)
            if call == "execve":
                if not result.startswith("-1"):
                    self.programs.append(unquote(PATH_ARG.match(args[0]).group(1)))
            elif call in ("open", "openat", "openat2", "creat"):
                directory, path_argument = (None, args[0]) if call in ("open", "creat") else (args[0], args[1])
                match = PATH_ARG.match(path_argument)
                if not match:
                    continue
                path = resolve(directory, unquote(match.group(1)), cwd)
                flags = args[1] if call == "open" else (args[2] if len(args) > 2 else "")
                if call == "creat" or any(flag in flags for flag in WRITE_FLAGS):
                    self.writing(pid, call, path, result)
                elif not result.startswith("-1"):
                    self.reads.add(path)
            elif call in ("truncate", "unlink", "rmdir", "mkdir", "creat", "symlink"):
                match = PATH_ARG.match(args[-1] if call == "symlink" else args[0])
                if match:
                    self.writing(pid, call, resolve(None, unquote(match.group(1)), cwd), result)
            elif call in ("unlinkat", "mkdirat", "symlinkat"):
                directory, path_argument = (args[1], args[2]) if call == "symlinkat" else (args[0], args[1])
                match = PATH_ARG.match(path_argument)
                if match:
                    self.writing(pid, call, resolve(directory, unquote(match.group(1)), cwd), result)
            elif call in ("rename", "link"):
                for argument in args[:2]:
                    match = PATH_ARG.match(argument)
                    if match:
                        self.writing(pid, call, resolve(None, unquote(match.group(1)), cwd), result)
            elif call in ("renameat", "renameat2", "linkat"):
                for directory, argument in ((args[0], args[1]), (args[2], args[3])):
                    match = PATH_ARG.match(argument)
                    if match:
                        self.writing(pid, call, resolve(directory, unquote(match.group(1)), cwd), result)
            elif call in ("connect", "bind", "sendto"):
                address = next((a for a in args if a.startswith("{sa_family=")), None)
                if not address:
                    continue
                family = re.match(r"\{sa_family=(\w+)", address).group(1)
                if family in ("AF_INET", "AF_INET6"):
                    self.internet.append("%s %s(%s) = %s" % (pid, call, address, result))
                elif call == "connect":
                    self.connections[family] = self.connections.get(family, 0) + 1


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    runtime = os.path.abspath(sys.argv[1])
    missing = [tool for tool in ("Xvfb", "xdotool", "strace") if not shutil.which(tool)]
    if missing:
        print("skipped: %s not installed" % ", ".join(missing))
        return SKIP

    scratch = tempfile.mkdtemp(prefix="zarnivo-trace-")
    home = os.path.join(scratch, "home")
    runtime_dir = os.path.join(scratch, "runtime")
    temporary = os.path.join(scratch, "tmp")
    os.makedirs(home)
    os.makedirs(temporary)
    os.makedirs(runtime_dir, mode=0o700)
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("XDG_", "QT_", "DBUS_", "WAYLAND_"))}
    env.update({
        "HOME": home,
        "TMPDIR": temporary,
        "XDG_RUNTIME_DIR": runtime_dir,
        "LANG": "C.UTF-8",
        "QT_QPA_PLATFORM": "xcb",
    })
    if os.geteuid() == 0:
        # Chromium refuses to run its sandbox as root.
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    allowed_areas = [
        ("temporary folder", temporary + "/"),
        ("runtime folder", runtime_dir + "/"),
        ("runtime folder", "/tmp/runtime-"),
        ("fontconfig cache", "/var/cache/fontconfig/"),
        ("shared memory", "/dev/shm/"),
        ("devices", "/dev/null"),
        ("devices", "/dev/zero"),
        ("devices", "/dev/full"),
        ("devices", "/dev/tty"),
        ("devices", "/dev/ptmx"),
        ("devices", "/dev/pts/"),
        ("sound devices", "/dev/snd/"),
        ("graphics devices", "/dev/dri/"),
        ("process settings", "/proc/"),
    ]

    # The sound library (PulseAudio's client) keeps its cookie in the home folder, creating it when
    # missing; it is the library's own file, not the program's, and is counted apart.
    sound_library = "the sound library's cookie"
    allowed_files = [
        (sound_library, os.path.join(home, ".config")),
        (sound_library, os.path.join(home, ".config", "pulse")),
        (sound_library, os.path.join(home, ".config", "pulse", "cookie")),
    ]

    xvfb = bus = sound = None
    failures = []
    try:
        xvfb, display = start_xvfb(scratch)
        env["DISPLAY"] = display
        bus = start_session_bus(env)
        sound = start_sound_server(env, scratch)
        print("sound server: " + ("PulseAudio with a null sink" if sound else "none (music has no audio output)"))
        session = Session(scratch, display, env)
        helper = os.path.join(runtime, "zarnivo-preview")
        has_helper = os.access(helper, os.X_OK)

        verdict = Verdict(allowed_areas, allowed_files)
        main_log = os.path.join(scratch, "zarnivo.strace")
        try:
            code = drive_main_program(session, runtime, main_log, has_helper)
            if code != 0:
                failures.append("the program ended with %s" % code)
        except (RuntimeError, subprocess.TimeoutExpired) as error:
            failures.append("the session broke off after [%s]: %s" % (", ".join(session.steps), error))
        if os.path.exists(main_log):
            verdict.add(main_log, scratch)
        print("session: " + ", ".join(session.steps))
        print("skipped: mail and home page (they start the desktop's own programs)")

        # The session really read what it showed.
        dat = os.path.join(runtime, "dat")
        for name in ("about.wz", "help.wz", "me.wz"):
            if os.path.join(dat, name) not in verdict.reads:
                failures.append("the program never read dat/%s" % name)
        if not any(re.match(re.escape(dat) + r"/\d/", path) for path in verdict.reads):
            failures.append("the program never read an entry")

        if has_helper:
            if any(os.path.basename(program) == "zarnivo-preview" for program in verdict.programs):
                print("preview: the program started zarnivo-preview; it was traced with it")
            else:
                print("preview: the program did not start zarnivo-preview; running it by itself on two effects")
                preview_log = os.path.join(scratch, "zarnivo-preview.strace")
                try:
                    code = run_preview_check(session, runtime, preview_log)
                    print("preview: zarnivo-preview --check ended with %s" % code)
                except subprocess.TimeoutExpired:
                    failures.append("zarnivo-preview --check did not finish")
                if os.path.exists(preview_log):
                    verdict.add(preview_log, scratch)
        else:
            print("preview: no zarnivo-preview built; not traced")

        print("processes started: %d (%s)" % (len(verdict.programs),
              ", ".join(sorted({os.path.basename(p) for p in verdict.programs}))))
        print("files opened for writing: %d allowed (%s), %d forbidden" % (
            sum(verdict.allowed.values()),
            ", ".join("%s %d" % item for item in sorted(verdict.allowed.items())) or "none",
            len(verdict.forbidden)))
        for line in verdict.forbidden:
            print("  FORBIDDEN " + line)
        print("connections: %s; to internet addresses: %d" % (
            ", ".join("%s %d" % item for item in sorted(verdict.connections.items())) or "none",
            len(verdict.internet)))
        for line in verdict.internet:
            print("  INTERNET " + line)
        if verdict.forbidden:
            failures.append("files written outside temporary space")
        if verdict.internet:
            failures.append("the network was used")
    finally:
        if sound:
            stop_sound_server(sound)
        for process in (bus, xvfb):
            if process and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                process.wait()
        if failures and os.environ.get("ZARNIVO_KEEP_TRACE"):
            print("traces kept in " + scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)

    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
