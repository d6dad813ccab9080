"""Peak resident memory stays within --max-memory and the host's own: the
freed blocks kept for reuse give way to what is in use, and the scratch of
sort, max and find counts like the values it works on. Each probe ends with
the next statement answering; a refused one with the budget's error."""
import os
import re
import subprocess
import sys

host, slack_mb = sys.argv[1], int(sys.argv[2])
sizes = "3e5 4e5 5e5 6e5 7e5 8e5 9e5 1e6 1.2e6 1.4e6 1.6e6 1.8e6 2.2e6"
freed = "for n=[%s], x=ones(n,1); clear x; end" % sizes
probes = [  # name, budget in MB, statement, refused
    ("freed blocks", 20, freed, False),
    ("freed blocks", 10, freed, True),
    ("sort", 600, "a = ones(3e7,1); b = sort(a);", True),
    ("max and find", 600, "a = (1:3e7)'; [m,i] = max(a); f = find(a);", False),
]
amount = r"[0-9.]+ (bytes|KB|MB)"
failed = False
for name, budget_mb, statement, refused in probes:
    p = subprocess.Popen([host, "--max-memory", "%dM" % budget_mb], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    p.stdin.write((statement + "\ndisp('answers')\n").encode())
    p.stdin.close()
    out = p.stdout.read().decode("utf-8", "replace").splitlines()
    rss_mb = os.wait4(p.pid, 0)[2].ru_maxrss // 1024
    p.returncode = 0  # reaped above
    refusal = re.compile(r"Error: Out of memory: %s asked, %s left of the %d MB budget\." % (amount, amount, budget_mb))
    want = (["Error"] if refused else []) + ["answers"]
    got = ["Error" if refusal.fullmatch(l) else l for l in out]
    limit_mb = budget_mb + slack_mb
    print("%s under %d MB: %d MB resident at most; %s" % (name, budget_mb, rss_mb, out))
    if got != want or rss_mb > limit_mb:
        print("  expected %s, at most %d MB resident" % (want, limit_mb))
        failed = True
sys.exit(1 if failed else 0)
