#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints one table from the benchmark binaries' JSON files: each figure with its budget and
each ratio with its baseline from the same run (medians when repetitions were run)."""
import json
import re
import sys

MS = 1e-3

# (label, benchmark, budget text, check) for single figures, in seconds or bytes per second.
FIGURES = [
    ("ChatStore::listChats, 2,000 chats", "store/listChats", "<= 16 ms", lambda t: t <= 16 * MS),
    ("  same, after one chat changed", "store/listChats/oneChanged", "-", None),
    ("  same, the first list of a store (every chat read)", "store/listChats/first", "-", None),
    ("listMessages newest 50 of 200,000", "store/listMessages/newest", "<= 1 ms", lambda t: t <= 1 * MS),
    ("listMessages one page back", "store/listMessages/pageBack", "<= 1 ms", lambda t: t <= 1 * MS),
    ("E2ee::encrypt x 50 devices + payload", "e2ee/encryptFor50", "<= 10 ms", lambda t: t <= 10 * MS),
    ("  same, each encrypt committing alone", "e2ee/encryptFor50/autocommit", "-", None),
    ("E2ee::decrypt of 1,000 type-2 envelopes, each committing", "e2ee/decrypt1000/oneTransaction:0", "-", None),
    ("  same, in one transaction", "e2ee/decrypt1000/oneTransaction:1", "-", None),
    ("ingestion of 1,000 type-2 messages (decrypt, store, events)", "e2ee/ingest1000", ">= 2,000 msg/s",
     lambda t: 1000 / t >= 2000),
    ("AppDatabase::open of the 1M database", "open/AppDatabase::open", "<= 50 ms", lambda t: t <= 50 * MS),
    ("  same, first open of a file without the search index", "open/AppDatabase::open/withoutIndex", "<= 50 ms",
     lambda t: t <= 50 * MS),
]
# Ratios whose subject and baseline ran interleaved in one benchmark: (label, benchmark, budget
# text, check on the median ratio of subject time to baseline time).
INTERLEAVED = [
    ("FileCipher encrypt speed / bare EVP (interleaved)", "fileCipher/encrypt/interleaved", ">= 0.70",
     lambda r: 1 / r >= 0.7),
    ("FileCipher decrypt speed / bare EVP (interleaved)", "fileCipher/decrypt/interleaved", ">= 0.70",
     lambda r: 1 / r >= 0.7),
]
# (label, measured, baseline, budget text, check on measured/baseline time ratio)
RATIOS = [
    ("FileCipher encrypt speed / bare EVP", "fileCipher/encrypt", "fileCipher/baseline",
     ">= 0.70", lambda r: 1 / r >= 0.7),
    ("FileCipher decrypt speed / bare EVP", "fileCipher/decrypt", "fileCipher/baseline",
     ">= 0.70", lambda r: 1 / r >= 0.7),
    ("ingestion speed / bare decryption in one transaction", "e2ee/ingest1000",
     "e2ee/decrypt1000/oneTransaction:1", ">= 0.5", lambda r: 1 / r >= 0.5),
    ("Backup create+restore / gzip-6 + AES-GCM", "backup/createRestore", "backup/baseline",
     "<= 1.5", lambda r: r <= 1.5),
    # Ten times the input: linear work takes about ten times as long (more once it leaves the
    # caches), quadratic a hundred.
    ("JSON object of 100,000 keys / 10,000 keys", "hostile/jsonKeys/100000", "hostile/jsonKeys/10000",
     "<= 30", lambda r: r <= 30),
    ("name cut of 3,000,000 characters / 300,000", "hostile/fileNameCut/3000000",
     "hostile/fileNameCut/300000", "<= 30", lambda r: r <= 30),
    ("folder of 60,000 chat ids / 6,000", "hostile/folderChatIds/60000", "hostile/folderChatIds/6000",
     "<= 30", lambda r: r <= 30),
]
UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(paths):
    runs = {}
    for path in paths:
        with open(path) as f:
            for b in json.load(f).get("benchmarks", []):
                name = b.get("run_name", b["name"]).removesuffix("/real_time").removesuffix("/manual_time")
                name = re.sub(r"/iterations:\d+$", "", name)
                if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                    continue
                # A median replaces single repetitions; otherwise the first run stands.
                if b.get("run_type") == "aggregate" or name not in runs:
                    runs[name] = b
    return runs


def seconds(b):
    return b["real_time"] * UNITS[b.get("time_unit", "ns")]


def show(t):
    return f"{t * 1e3:.3f} ms" if t < 1 else f"{t:.2f} s"


def main():
    runs = load(sys.argv[1:])
    rows = [("path", "measured", "budget", "met")]
    for label, name, budget, check in FIGURES:
        if name not in runs:
            rows.append((label, "not run", budget, "-"))
            continue
        t = seconds(runs[name])
        text = show(t)
        if name.startswith(("e2ee/decrypt1000", "e2ee/ingest1000")):
            text += f" ({1000 / t:,.0f} msg/s)"
        rows.append((label, text, budget, "-" if check is None else ("yes" if check(t) else "NO")))
    for label, name, base, budget, check in RATIOS:
        if name not in runs or base not in runs:
            rows.append((label, "not run", budget, "-"))
            continue
        t, b = seconds(runs[name]), seconds(runs[base])
        shown = b / t if "speed" in label else t / b
        rows.append((label, f"{shown:.2f} ({show(t)} vs {show(b)})", budget, "yes" if check(t / b) else "NO"))
    for label, name, budget, check in INTERLEAVED:
        if name not in runs:
            rows.append((label, "not run", budget, "-"))
            continue
        b = runs[name]
        speed = "speed" in label
        shown = [1 / b[k] if speed else b[k] for k in ("ratio", "ratio_max", "ratio_min")]
        rows.append((label, f"{shown[0]:.2f} (rounds {shown[1]:.2f}-{shown[2]:.2f})", budget,
                     "yes" if check(b["ratio"]) else "NO"))
    # Search over every needle: 3+ characters within the budgets, shorter ones only listed.
    for name in sorted((n for n in runs if re.fullmatch(r"store/searchMessages/\d+/\d+", n)),
                       key=lambda n: tuple(int(x) for x in n.split("/")[2:])[::-1]):
        b = runs[name]
        label = "searchMessages: " + b.get("label", name)
        short = any(k in label for k in ("oneChar", "twoChars", "cjkTwo"))
        one_chat = "one chat" in label
        t = seconds(b)
        budget = "no slower than the scan" if short else ("<= 10 ms" if one_chat else "<= 30 ms")
        met = "-" if short else ("yes" if t <= (10 if one_chat else 30) * MS else "NO")
        rows.append((label, f"{show(t)} ({b.get('hits', 0):.0f} hits)", budget, met))
    if "store/ingestion/withIndex" in runs:
        b = runs["store/ingestion/withIndex"]
        rate = 2000 / seconds(b)
        rows.append(("ingestion into the 1M database, with the index", f"{rate:,.0f} msg/s "
                     f"({b['ratio']:.2f}x the time without it, rounds {b['ratio_min']:.2f}-{b['ratio_max']:.2f})",
                     ">= 5,000 msg/s", "yes" if rate >= 5000 else "NO"))
    if "store/searchIndex/share" in runs:
        b = runs["store/searchIndex/share"]
        rows.append(("search index share of the database", f"{b['index_share'] * 100:.0f} % of {b['file_MiB']:.0f} MiB",
                     "<= 60 %", "yes" if b["index_share"] <= 0.6 else "NO"))
    # Start-up against the floor of the same run: first frame, usable screen, resident memory.
    if "startup/varnel" in runs and "startup/floor" in runs:
        app, floor = runs["startup/varnel"], runs["startup/floor"]
        t, f = seconds(app), seconds(floor)
        rows.append(("start to first frame / floor", f"{show(t)} vs {show(f)} ({'+' if t >= f else '-'}{show(abs(t - f))})",
                     "<= floor + 250 ms", "yes" if t - f <= 250 * MS else "NO"))
        i, fi = app["interactive_s"], floor["interactive_s"]
        rows.append(("start to usable screen (heavy workspace) / floor", f"{show(i)} vs {show(fi)}",
                     "<= 1 s", "yes" if i <= 1 else "NO"))
        m, fm = app["rss_MiB"], floor["rss_MiB"]
        rows.append(("resident memory after start / floor", f"{m:.0f} MiB vs {fm:.0f} MiB (+{m - fm:.0f})",
                     "<= floor + 40 MB", "yes" if (m - fm) * (1 << 20) <= 40e6 else "NO"))
    for name in ("fileCipher/encrypt", "fileCipher/decrypt"):
        if name in runs and "peak_extra_MiB" in runs[name]:
            extra = runs[name]["peak_extra_MiB"]
            rows.append((f"{name} peak memory above baseline", f"{extra:.1f} MiB", "<= 32 MiB",
                         "yes" if extra <= 32 else "NO"))
    widths = [max(len(r[i]) for r in rows) for i in range(4)]
    for i, r in enumerate(rows):
        print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
        if i == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")


if __name__ == "__main__":
    main()
