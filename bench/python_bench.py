"""Times the Python module's calls that the C++ benchmarks also time, for comparing the two.

Run from the build folder: PYTHONPATH=python /usr/bin/python3 ../bench/python_bench.py
The C++ figures to set them against: bin/engine_bench --benchmark_filter=sweep/huge and
bin/plan_bench --benchmark_filter='^(segments|ifSearch)$'.
"""
import statistics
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


if __name__ == "__main__":
    main()
