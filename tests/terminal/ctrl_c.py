"""Ctrl-C typed on the host's terminal during a long identification run ends
it with "Interrupted."; the prompt then answers, and a Ctrl-C at the prompt
leaves the host running."""
import os
import pty
import select
import sys
import time

host = sys.argv[1]
pid, fd = pty.fork()
if pid == 0:
    os.execv(host, [host])

seen = b""


def wait_for(text, limit):
    """Seconds until text appears in the terminal's output."""
    global seen
    start = time.monotonic()
    while text.encode() not in seen:
        left = start + limit - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            sys.exit("no %r in %g s; the terminal shows:\n%s" % (text, limit, seen.decode("utf-8", "replace")))
        try:
            seen += os.read(fd, 4096)
        except OSError:
            sys.exit("the host ended; the terminal shows:\n" + seen.decode("utf-8", "replace"))
    return time.monotonic() - start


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
type_line("exit")
_, status = os.waitpid(pid, 0)
if status != 0:
    sys.exit("exit status %d" % status)
