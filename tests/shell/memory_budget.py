"""Under --max-memory 100M, growing texts, a cell of texts and a cell of many
scalars each end with the budget's error within a bound of resident memory,
and the next statement answers."""
import os
import re
import subprocess
import sys

host, limit_mb = sys.argv[1], int(sys.argv[2])
text = "s = 'abcdefgh'; for k = 1:22, s = [s s]; end"
copies = " ".join("a%d = [s 'a'];" % k for k in range(1, 9))
probes = {
    "texts": [text, copies],
    "cell of texts": [text, "c = {}; for k = 1:40, c{k} = [s 'a']; end"],
    "cell of scalars": ["c = {}; for k = 1:4e6, c{k} = k; end"],
}
amount = r"[0-9.]+ (bytes|KB|MB)"
refusal = re.compile(r"Error: Out of memory: %s asked, %s left of the 100 MB budget\." % (amount, amount))
failed = False
for name, lines in probes.items():
    p = subprocess.Popen([host, "--max-memory", "100M"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    p.stdin.write("\n".join(lines + ["disp('answers')", ""]).encode())
    p.stdin.close()
    out = p.stdout.read().decode("utf-8", "replace").splitlines()
    rss_mb = os.wait4(p.pid, 0)[2].ru_maxrss // 1024
    p.returncode = 0  # reaped above
    ok = out[-1:] == ["answers"] and any(refusal.fullmatch(l) for l in out) and rss_mb < limit_mb
    print("%s: %d MB resident at most; %s" % (name, rss_mb, out))
    if not ok:
        print("  expected the budget's error, then 'answers', below %d MB" % limit_mb)
        failed = True
sys.exit(1 if failed else 0)
