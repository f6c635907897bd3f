#!/usr/bin/env python3
"""Start-up time and peak memory of the tool against a bare browser view showing a trivial page.

Both programs are run alternately, several times each, under the same display. Start-up is the
wall time from spawning the process to its "ready" line (the tool: the map page's first position
report in the form; the bare view: its page loaded). Memory is the peak, over the run, of the
proportional set size (PSS) summed over the process and all its descendants (the browser's
helper processes), sampled every 20 ms.

Usage: bench/startup.py <build dir> [runs]   (run it under a display, e.g. xvfb-run -a)
"""
import os
import statistics
import subprocess
import sys
import threading
import time


def descendants(pid):
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def pss_kib(pid):
    try:
        with open(f'/proc/{pid}/smaps_rollup') as f:
            for line in f:
                if line.startswith('Pss:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run(cmd, linger_ms):
    start = time.monotonic()
    proc = subprocess.Popen(cmd + [str(linger_ms)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    peak = 0
    stop = threading.Event()

    def sample():
        nonlocal peak
        while not stop.is_set():
            peak = max(peak, sum(pss_kib(p) for p in descendants(proc.pid)))
            time.sleep(0.02)

    sampler = threading.Thread(target=sample)
    sampler.start()
    ready = None
    for line in proc.stdout:
        if line.strip() == 'ready' and ready is None:
            ready = time.monotonic() - start
    proc.wait(timeout=120)
    stop.set()
    sampler.join()
    return ready, peak


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else 'build'
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    programs = {'bare view': [os.path.join(build, 'bench', 'BareView')],
                'Pelmor': [os.path.join(build, 'bench', 'StartupProbe')]}
    results = {name: ([], []) for name in programs}
    for _ in range(runs):
        for name, cmd in programs.items():
            ready, peak = run(cmd, 1500)
            if ready is None:
                print(f'{name}: never ready', file=sys.stderr)
                sys.exit(1)
            results[name][0].append(ready)
            results[name][1].append(peak)
    for name, (times, peaks) in results.items():
        print(f'{name:10s} start-up median {statistics.median(times) * 1000:7.0f} ms   '
              f'peak PSS median {statistics.median(peaks) / 1024:7.1f} MiB   ({runs} runs)')
    bare_t, bare_m = (statistics.median(v) for v in results['bare view'])
    tool_t, tool_m = (statistics.median(v) for v in results['Pelmor'])
    print(f'start-up ratio {tool_t / bare_t:.3f} (goal <= 1.15)   memory ratio {tool_m / bare_m:.3f} (goal <= 1.10)')


if __name__ == '__main__':
    main()
