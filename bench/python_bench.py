"""Times the Python module's calls that the C++ benchmarks also time, for comparing the two.

Run from the build folder: PYTHONPATH=python /usr/bin/python3 ../bench/python_bench.py
The C++ figures to set them against: bin/engine_bench --benchmark_filter=sweep/huge and
bin/plan_bench --benchmark_filter='^(segments|ifSearch|responses|tuning/preselector:[01])$'.
"""
import math
import os
import statistics
import tempfile
import time

import kalvo


def median_seconds(call, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def per_call(call, inner, repeat=7):
    return median_seconds(lambda: [call() for _ in range(inner)], repeat) / inner


def full_table():
    return kalvo.LevelTable([[15.0 * (i + j) - 30 for j in range(10)] for i in range(10)], pin_ref=-10)


def s2p_text(low, high):
    """The 1,601-point filter file the C++ benchmarks read."""
    centre, width = (low + high) / 2, (high - low) / 8
    lines = ["! 1601-point sweep", "# MHz S DB R 50"]
    for i in range(1601):
        f = low + (high - low) * i / 1600
        loss = 10 * math.log10(1 + ((f - centre) / width) ** 6) + 0.01 * (i % 7)
        lines.append("%.6f -25.1 12.5 %.6f -45.0 %.6f -45.0 -22.3 8.1" % (f, -loss, -loss))
    return "\n".join(lines) + "\n"


def main():
    table = full_table()
    huge = median_seconds(lambda: kalvo.sweep(10000, 1, 20000, 9, 9), 5)
    points = len(kalvo.sweep(10000, 1, 20000, 9, 9))
    print(f"sweep huge ({points} points): {huge * 1e3:.1f} ms")
    segments = per_call(lambda: kalvo.segments(1000, 1100, 1200, 9, 9, levels=table, drive=0.0,
                                               with_feedthrough=True), 2000)
    print(f"segments Mx = Nx = 9 with feedthrough: {segments * 1e6:.1f} us")
    bands = [dict(min=88, max=108, bandwidth=0.2, side="high", levels=table),
             dict(min=174, max=240, bandwidth=1.5, side="high", levels=table),
             dict(min=1452, max=1492, bandwidth=1.5, side="high", levels=table)]
    search = per_call(lambda: kalvo.if_search(bands, 10, 3000, floor=50), 2000)
    print(f"IF search, three bands with tables: {search * 1e6:.1f} us")
    with tempfile.TemporaryDirectory() as folder:
        pre, post = os.path.join(folder, "pre.s2p"), os.path.join(folder, "post.s2p")
        with open(pre, "w") as f:
            f.write(s2p_text(900, 1400))
        with open(post, "w") as f:
            f.write(s2p_text(0.25, 400))
        pre_filter, post_filter = kalvo.Filter(pre, unit="MHz"), kalvo.Filter(post, unit="MHz")
        responses = per_call(lambda: kalvo.responses(1000, 1100, 1200, 9, 9, levels=table, drive=0.0, floor=60,
                                                     pre_filter=pre_filter, out_filter=post_filter,
                                                     sensitivity=-110), 50)
    print(f"responses, Mx = Nx = 9 through two 1,601-point filters: {responses * 1e6:.1f} us")
    for name, preselector in (("no preselector", None), ("tracking preselector", "tracking:4")):
        tune = per_call(lambda: kalvo.tune((88, 108), 10.7, 0.2, "high", order=9, guard=0.1, levels=table,
                                           drive=0.0, floor=60, preselector=preselector), 200)
        print(f"tune 88..108, order 9, {name}: {tune * 1e6:.1f} us")


if __name__ == "__main__":
    main()
