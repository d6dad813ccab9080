"""Ctrl-C in each of the host's modes. At the terminal's idle prompt it drops
what is typed and leaves nothing behind; during a statement it ends the rest
of that line; in -e and script modes it prints "Interrupted." and the host
exits with status 1 (with -i the prompt follows); with piped input the host
goes on with the next line, and a Ctrl-C while it waits for one ends it.
At the terminal pause(n) waits n seconds with no key, and Ctrl-C ends a pause."""
import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

host = sys.argv[1]


class Host:
    """The host program on a terminal of its own, or with piped input."""

    def __init__(self, *args, piped=False):
        self.seen = b""
        if piped:
            self.proc = subprocess.Popen([host, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.STDOUT)
            self.fd = self.proc.stdout.fileno()
            return
        self.proc = None
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execv(host, [host, *args])

    def wait_for(self, text, limit=10, times=1):
        """Reads until text appears (the given number of times); returns everything read so far."""
        start = time.monotonic()
        while self.seen.count(text.encode()) < times:
            left = start + limit - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                self.fail("no %r in %g s" % (text, limit))
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                data = b""
            if not data:
                self.fail("the host ended before %r" % text)
            self.seen += data
        return self.seen.decode("utf-8", "replace")

    def type(self, keys):
        if self.proc:  # Enter is a newline in piped input
            self.proc.stdin.write(keys.replace("\r", "\n").encode())
            self.proc.stdin.flush()
        else:
            os.write(self.fd, keys.encode())

    def ctrl_c(self):
        if self.proc:
            self.proc.send_signal(signal.SIGINT)
        else:
            self.type("\x03")

    def interrupt_after(self, text):
        """Ctrl-C once text shows that the statement after it runs."""
        self.wait_for(text)
        time.sleep(0.2)
        self.ctrl_c()
        self.wait_for("Error: Interrupted.")

    def status(self):
        """The exit status (negative: the signal that ended it), once the host ends."""
        while select.select([self.fd], [], [], 10)[0]:
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                break
            if not data:
                break
            self.seen += data
        if self.proc:
            return self.proc.wait(10)
        _, status = os.waitpid(self.pid, 0)
        return os.waitstatus_to_exitcode(status)

    def printed(self, text, typed):
        """Whether text was printed other than as part of the typed statement."""
        return text in self.seen.decode("utf-8", "replace").replace(typed, "")

    def fail(self, why):
        sys.exit("%s; the host shows:\n%s" % (why, self.seen.decode("utf-8", "replace")))


def expect(ok, what, h):
    if not ok:
        h.fail(what)


def line_ends_at_ctrl_c(h):
    """Ctrl-C during a loop ends the rest of its line; the next line runs."""
    h.type("disp(11); k=0; while 1; k=k+1; end; disp('second')\r")
    h.interrupt_after("    11")
    h.type("disp(4242)\r")
    h.wait_for("4242")
    expect(not h.printed("second", "disp('second')"), "the rest of the line ran", h)


def paused(h):
    start = time.monotonic()
    h.type("pause(0.5); disp('half')\r")
    h.wait_for("half\r\n")
    took = time.monotonic() - start
    expect(0.45 <= took < 3, "pause(0.5) took %.2f s" % took, h)
    interrupted = h.seen.count(b"Error: Interrupted.")
    h.type("pause\r")
    h.wait_for("[paused: press Enter to go on]")
    h.ctrl_c()
    h.wait_for("Error: Interrupted.", times=interrupted + 1)
    error = "Error: pause expects a number of seconds, 0 or more: pause(n).\r\n"
    for k, n in enumerate(["-1", "NaN", "[1 2]", "'a'"]):
        h.type("pause(%s)\r" % n)
        h.wait_for(error, times=k + 1)


def terminal():
    h = Host()
    h.wait_for(">> ")
    h.type("x = 1\r")
    h.wait_for("     1")
    h.ctrl_c()
    h.type("for k=1:3\rdisp(k)\rend\r")
    out = re.sub(r"\x1b\[[?0-9;]*[A-Za-z]|\r", "", h.wait_for("     3"))
    expect("Error" not in out, "an error after Ctrl-C at the prompt", h)
    expect("end\n     1\n     2\n     3" in out, "no 1 2 3", h)
    line_ends_at_ctrl_c(h)
    paused(h)
    h.type("exit\r")
    status = h.status()
    expect(status == 0, "exit status %d" % status, h)


def interrupted_run(*args, prompt=False):
    h = Host(*args)
    h.interrupt_after("    11")
    if prompt:
        h.wait_for(">> ")
        h.type("disp(6 * 7)\r")
        h.wait_for("42")
        h.type("exit\r")
    status = h.status()
    expect(not h.printed("4242", "disp(4242)"), "the run went on after Ctrl-C", h)
    expect(status == (0 if prompt else 1), "exit status %d" % status, h)


def piped():
    h = Host(piped=True)
    line_ends_at_ctrl_c(h)
    time.sleep(0.2)
    h.ctrl_c()  # while it waits for its next line
    status = h.status()
    expect(status == -signal.SIGINT, "exit status %d" % status, h)


terminal()
interrupted_run("-e", "disp(11)", "-e", "while 1, end", "-e", "disp(4242)")
interrupted_run("-e", "disp(11)", "-e", "while 1, end", "-i", prompt=True)
with tempfile.NamedTemporaryFile("w", suffix=".m", delete=False) as f:
    f.write("disp(11)\nwhile 1, end\ndisp(4242)\n")
try:
    interrupted_run(f.name)
finally:
    os.remove(f.name)
piped()
print("Ctrl-C answered in terminal, -e, -e with -i, script and piped modes")
