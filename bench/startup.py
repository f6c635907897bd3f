#!/usr/bin/env python3
"""Start-up time and peak memory of the tool against its two yardsticks.

The form's first paint is timed against a plain Widgets window of the same size (and, to show what
loading the browser engine's libraries costs, the same window in a program that loads them); the
map's first position report in the form against a bare browser view showing the same map page. The
programs are run alternately, several times each, under the same display. A time is the wall time
from spawning the process to the line it prints ("painted": its first frame is painted; "ready":
the map page's first position report arrived). Memory is the peak, over the run, of the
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


def run(cmd, linger_ms, last):
    """Runs one program until it has printed the line last; gives the time of each line and the peak PSS."""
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
    # A program that never gets there is ended, and the run reported.
    watchdog = threading.Timer(60, proc.kill)
    watchdog.start()
    seen = {}
    for line in proc.stdout:
        seen.setdefault(line.strip(), time.monotonic() - start)
    proc.wait()
    watchdog.cancel()
    stop.set()
    sampler.join()
    if last not in seen:
        print(f'{cmd[0]}: never printed "{last}"', file=sys.stderr)
        sys.exit(1)
    return seen, peak


def ms(seconds):
    return f'{seconds * 1000:5.0f} ms'


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else 'build'
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    bench = os.path.join(build, 'bench')
    # name: command, the line that ends its run
    programs = {'plain window': ([os.path.join(bench, 'PlainWindow')], 'painted'),
                'plain window with engine libraries': ([os.path.join(bench, 'PlainEngineWindow')], 'painted'),
                'Pelmor': ([os.path.join(bench, 'StartupProbe')], 'ready'),
                'bare view': ([os.path.join(bench, 'BareView')], 'ready')}
    times = {name: {} for name in programs}
    peaks = {name: [] for name in programs}
    for _ in range(runs):
        for name, (cmd, last) in programs.items():
            seen, peak = run(cmd, 300 if name.startswith('plain') else 1500, last)
            for line, at in seen.items():
                times[name].setdefault(line, []).append(at)
            peaks[name].append(peak)

    def median(name, line):
        return statistics.median(times[name][line])

    plain, form = median('plain window', 'painted'), median('Pelmor', 'painted')
    bare, tool = median('bare view', 'ready'), median('Pelmor', 'ready')
    bare_m, tool_m = statistics.median(peaks['bare view']), statistics.median(peaks['Pelmor'])
    print(f'medians of {runs} alternating runs')
    engine_libs = median('plain window with engine libraries', 'painted')
    print(f'form first paint: Pelmor {ms(form)}   plain window {ms(plain)}   ratio {form / plain:.3f} (goal <= 1.5)')
    print(f'                  plain window in a program with the engine libraries {ms(engine_libs)}   '
          f'ratio {form / engine_libs:.3f}')
    print(f'map first report: Pelmor {ms(tool)}   bare view    {ms(bare)}   ratio {tool / bare:.3f} (goal <= 1.05)')
    print(f'peak PSS:         Pelmor {tool_m / 1024:5.0f} MiB bare view    {bare_m / 1024:5.0f} MiB ratio {tool_m / bare_m:.3f}')
    windows = sorted(int(line.split()[1]) for line in times['Pelmor'] if line.startswith('windows '))
    print(f'native windows of the form from its first show to the first report: {", ".join(map(str, windows))} '
          f'(goal 1)')


if __name__ == '__main__':
    main()
