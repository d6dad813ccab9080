"""Ctrl-C typed on the host's terminal during a long identification run ends
it with "Interrupted."; the prompt then answers, and a Ctrl-C at the prompt
leaves the host running. Interrupted statements leave values whole, and long
builtins answer Ctrl-C."""
import os
import pty
import random
import select
import signal
import sys
import time

host = sys.argv[1]
pid, fd = pty.fork()
if pid == 0:
    os.execv(host, [host])

seen = b""


def fail(message):
    os.kill(pid, signal.SIGKILL)
    sys.exit(message + "; the terminal shows:\n" + seen[-4000:].decode("utf-8", "replace"))


def wait_any(texts, limit, since=0):
    """The first of texts to appear in the terminal's output (from offset since
    on), and the seconds until it did."""
    global seen
    start = time.monotonic()
    while True:
        for text in texts:
            if text.encode() in seen[since:]:
                return text, time.monotonic() - start
        left = start + limit - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            fail("none of %r in %g s" % (texts, limit))
        try:
            seen += os.read(fd, 4096)
        except OSError:
            fail("the host ended")


def wait_for(text, limit, since=0):
    """Seconds until text appears in the terminal's output (from offset since on)."""
    return wait_any([text], limit, since)[1]


def type_line(line):
    os.write(fd, line.encode() + b"\r")


wait_for(">> ", 20)
type_line("brantil")
type_line("typein brantil edit5 2000")
type_line("press brantil pushbutton1")
wait_for("Выполнение brantil", 20)
time.sleep(0.3)
os.write(fd, b"\x03")
took = wait_for("Error: Interrupted.", 10)
print("Interrupted %.3f s after Ctrl-C" % took)
type_line("disp(6 * 7)")
wait_for("42", 10)
os.write(fd, b"\x03")
type_line("disp(6 * 8)")
wait_for("48", 10)

# Ctrl-C at safe points only: an interrupted statement leaves every value
# whole, no catch site swallows the interrupt, and long builtins answer it.
syncs = 0


def sync():
    """Waits until the host has run everything typed so far."""
    global syncs
    syncs += 1
    start = len(seen)
    type_line("disp(%d + 1)" % (7000 + syncs))  # the echo shows the sum, not its value
    wait_for("%d" % (7001 + syncs), 60, start)


def interrupt(line, delay):
    """Seconds from a Ctrl-C typed delay seconds into line until "Interrupted."."""
    start = len(seen)
    type_line(line)
    time.sleep(delay)
    os.write(fd, b"\x03")
    took = wait_for("Error: Interrupted.", 10, start)
    sync()
    return took


def holds(condition):
    """Whether the host finds condition true."""
    start = len(seen)
    type_line("if %s, disp('holds'), else, disp('fails'), end" % condition)
    return wait_any(["holds\r\n", "fails\r\n"], 30, start)[0] == "holds\r\n"


def answers(what, line, delay=0.3):
    took = interrupt(line, delay)
    print("%s: Interrupted %.3f s after Ctrl-C" % (what, took))
    if took > 0.5:
        fail("%s took %.3f s to answer Ctrl-C" % (what, took))


for k in range(5):
    answers("cell loop", "c = {0}; for i=1:1e8; c{1}=i; c{1}=i; c{1}=i; c{1}=i; end", random.uniform(0.05, 0.5))

type_line("A = zeros(1, 5e7);")
sync()
start = time.monotonic()
type_line("A(:) = 1;")
sync()
took = time.monotonic() - start  # the writes come last: the Ctrl-Cs aim at them
for delay in (0.8 * took, 0.88 * took, 0.95 * took):
    type_line("A = zeros(1, 5e7);")
    sync()
    type_line("A(:) = 1;")
    time.sleep(delay)
    os.write(fd, b"\x03")
    sync()
    if not holds("sum(A) == 0 || sum(A) == 5e7"):
        fail("A(:) = 1 interrupted after %g s left A partly assigned" % delay)
type_line("clear A")

for delay in (0.3, 0.6):
    answers("rows appended", "A = zeros(0, 50); for k = 1:1e6, A(end+1, :) = k; end", delay)
    if not holds("isequal(A(:, 50)', 1:size(A, 1)) && isequal(A(:, 1), A(:, 50))"):
        fail("rows appended: the interrupted loop left A changed")
type_line("clear A")

for what, setup, call in [
    ("polyval", "p = ones(1, 2e5); x = (1:5e7)';", "y = polyval(p, x);"),
    ("conv", "a = ones(1, 4e5);", "c = conv(a, a);"),
    ("deconv", "b = ones(1, 4e5); a = ones(1, 2e5);", "[q, r] = deconv(b, a);"),
    ("sort", "s = mod((1:2e7) * 7919, 1e6);", "t = sort(s);"),
    ("poly", "r = ones(1, 2e5);", "p = poly(r);"),
    ("isequal", "u = 1:1e8; v = 1:1e8;", "e = isequal(u, v);"),
]:
    type_line(setup)
    sync()
    answers(what, call)
    type_line("clear")

type_line("exit")
_, status = os.waitpid(pid, 0)
if status != 0:
    sys.exit("exit status %d" % status)
