# Reference timings for storage_bench: Python's json module on the same files.
import json, os, sys, time

def best(runs, f):
    t = 1e100
    for _ in range(runs):
        s = time.process_time(); f(); t = min(t, time.process_time() - s)
    return t

if sys.argv[1] == "load":
    files = [f for f in sys.argv[2:] if os.path.exists(f)]
    kept = []
    def load():
        for f in files:
            with open(f, "rb") as fh:
                kept.append(json.load(fh))
    print(best(5, load))
elif sys.argv[1] == "load-reused":
    # Each load into the memory the one before freed.
    files = [f for f in sys.argv[2:] if os.path.exists(f)]
    t = 1e100
    for _ in range(5):
        kept = None
        s = time.process_time()
        kept = []
        for f in files:
            with open(f, "rb") as fh:
                kept.append(json.load(fh))
        t = min(t, time.process_time() - s)
    print(t)
elif sys.argv[1] == "save":
    with open(sys.argv[2], "rb") as fh:
        data = json.load(fh)
    out = sys.argv[3]
    def save():
        text = json.dumps(data, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
        with open(out, "wb") as fh:
            fh.write(text); fh.flush(); os.fsync(fh.fileno())
    print(best(5, save))
