"""Ctrl-C in each of the host's modes. At the terminal's idle prompt it drops
what is typed and leaves nothing behind; during a statement it ends the rest
of that line; in -e and script modes it prints "Interrupted." and the host
exits with status 1 (with -i the prompt follows); with piped input the host
goes on with the next line, and a Ctrl-C while it waits for one ends it."""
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
    """The host program on a terminal of its own."""

    def __init__(self, *args):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execv(host, [host, *args])
        self.seen = b""

    def wait_for(self, text, limit=10):
        """Reads until text appears; returns everything read so far."""
        start = time.monotonic()
        while text.encode() not in self.seen:
            left = start + limit - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                self.fail("no %r in %g s" % (text, limit))
            try:
                self.seen += os.read(self.fd, 4096)
            except OSError:
                self.fail("the host ended before %r" % text)
        return self.seen.decode("utf-8", "replace")

    def type(self, keys):
        os.write(self.fd, keys.encode())

    def status(self):
        """The exit status, once the host ends (everything it printed read)."""
        while select.select([self.fd], [], [], 10)[0]:
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                break
            if not data:
                break
            self.seen += data
        _, status = os.waitpid(self.pid, 0)
        return os.waitstatus_to_exitcode(status)

    def fail(self, why):
        sys.exit("%s; the terminal shows:\n%s" % (why, self.seen.decode("utf-8", "replace")))


def expect(ok, what, h):
    if not ok:
        h.fail(what)


def terminal():
    h = Host()
    h.wait_for(">> ")
    h.type("x = 1\r")
    h.wait_for("     1")
    h.type("\x03")
    h.type("for k=1:3\rdisp(k)\rend\r")
    out = re.sub(r"\x1b\[[?0-9;]*[A-Za-z]|\r", "", h.wait_for("     3"))
    expect("Error" not in out, "an error after Ctrl-C at the prompt", h)
    expect("end\n     1\n     2\n     3" in out, "no 1 2 3", h)
    h.type("disp(11); k=0; while 1; k=k+1; end; disp('second')\r")
    h.wait_for("    11")
    time.sleep(0.2)
    h.type("\x03")
    h.wait_for("Error: Interrupted.")
    h.type("disp(4242)\r")
    h.wait_for("4242\r\n")
    h.type("exit\r")
    status = h.status()
    expect("second" not in h.seen.decode().replace("disp('second')", ""), "the rest of the line ran", h)
    expect(status == 0, "exit status %d" % status, h)


def interrupted_run(*args, prompt=False):
    h = Host(*args)
    h.wait_for("    11")
    time.sleep(0.2)
    h.type("\x03")
    h.wait_for("Error: Interrupted.")
    if prompt:
        h.wait_for(">> ")
        h.type("disp(6 * 7)\r")
        h.wait_for("42")
        h.type("exit\r")
    status = h.status()
    expect("4242" not in h.seen.decode().replace("disp(4242)", ""), "the run went on after Ctrl-C", h)
    expect(status == (0 if prompt else 1), "exit status %d" % status, h)


def piped():
    p = subprocess.Popen([host], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    p.stdin.write(b"disp(11); k=0; while 1; k=k+1; end; disp('second')\n")
    p.stdin.flush()
    seen = b""

    def wait_for(text):
        nonlocal seen
        end = time.monotonic() + 10
        while text not in seen:
            if time.monotonic() > end or not select.select([p.stdout], [], [], 10)[0]:
                p.kill()
                sys.exit("piped: no %r; the host printed:\n%s" % (text, seen.decode()))
            seen += os.read(p.stdout.fileno(), 4096)

    wait_for(b"    11")
    time.sleep(0.2)
    p.send_signal(signal.SIGINT)
    wait_for(b"Error: Interrupted.")
    p.stdin.write(b"disp(4242)\n")
    p.stdin.flush()
    wait_for(b"4242\n")
    time.sleep(0.2)
    p.send_signal(signal.SIGINT)  # while it waits for its next line
    seen += p.stdout.read()
    if b"second" in seen or p.wait(10) != -signal.SIGINT:
        sys.exit("piped: status %s; the host printed:\n%s" % (p.returncode, seen.decode()))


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
