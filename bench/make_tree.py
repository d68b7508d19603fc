#!/usr/bin/env python3
"""Makes the trees of bench/mirror_bench.sh, the same bytes for the same
arguments on every machine (one fixed-seed generator; Python 3.9 or later).

  make_tree.py real DIR SCALE
      a tree shaped like a real one: 4,000 directories nested up to six
      levels, their fan-out heavy-tailed; 50,000 files spread over them as
      unevenly, most of a few KB (log-normal around 3 KB, at most 4 MiB, a
      few empty) and five of tens of MB; nothing in DIR itself. SCALE
      multiplies the counts and the large files' sizes.
  make_tree.py change DIR
      gives a tenth of DIR's files, picked by the seed, other bytes (half of
      them another size too) and an older time: DIR becomes the copy a
      mirror made before those files changed.
  make_tree.py grid DIR TOP SUB FILES SIZE SEED TIME
      TOP directories, each holding SUB directories; each of them all holds
      FILES files of SIZE bytes; the bytes come from SEED, every time is
      TIME (seconds since the epoch).

Every time is on an even second, as a DOS stamp keeps it, and every name
short enough for a target path of 62 characters.
"""

import bisect
import math
import os
import random
import sys

POOL_BYTES = 8 << 20
WORDS = ["src", "lib", "docs", "img", "data", "test", "build", "bin", "util", "cfg",
         "res", "old", "misc", "photo", "music", "mail", "work", "proj", "tmp", "notes"]
EXTENSIONS = ["txt", "c", "h", "cpp", "jpg", "png", "pdf", "doc", "xml", "js", "dat", "htm"]
EPOCH_2015 = 1420070400
FIVE_YEARS = 5 * 365 * 86400


def pool_of(rng):
    return rng.randbytes(POOL_BYTES)


def write_file(path, size, rng, pool, stamp):
    with open(path, "wb") as f:
        start = rng.randrange(POOL_BYTES)
        left = size
        while left > 0:
            n = min(left, POOL_BYTES - start)
            f.write(pool[start:start + n])
            left -= n
            start = 0
    os.utime(path, (stamp, stamp))


def even_time(rng):
    return EPOCH_2015 + 2 * rng.randrange(FIVE_YEARS // 2)


def small_size(rng):
    if rng.random() < 0.02:
        return 0
    while True:
        size = int(rng.lognormvariate(math.log(3000), 1.6))
        if size <= 4 << 20:
            return size


class Picker:
    """Items drawn with the weights they were added with."""

    def __init__(self):
        self.items, self.sums = [], []

    def add(self, item, weight):
        self.items.append(item)
        self.sums.append((self.sums[-1] if self.sums else 0.0) + weight)

    def pick(self, rng):
        return self.items[bisect.bisect(self.sums, rng.random() * self.sums[-1])]


def unique_name(taken, stem, ext=""):
    n = len(taken)
    while True:
        name = (f"{stem}{n}" if n else stem) + ext
        if name not in taken:
            taken.add(name)
            return name
        n += 1


def real(root, scale):
    os.mkdir(root)
    rng = random.Random(20240601)
    pool = pool_of(rng)
    dir_count = max(2, round(4000 * scale))
    file_count = round(50000 * scale)
    # Depths as trees of work and photos have them; each parent's weight is
    # heavy-tailed, so a few directories hold most of the subdirectories.
    depth_weights = [0, 0, 10, 30, 35, 20, 5]
    top = max(1, round(12 * math.sqrt(scale)))
    by_depth = [Picker() for _ in depth_weights]
    names = {root: set()}
    dirs = []

    def add_dir(parent, depth):
        path = os.path.join(parent, unique_name(names[parent], rng.choice(WORDS)))
        os.mkdir(path)
        names[path] = set()
        dirs.append(path)
        by_depth[depth].add(path, rng.paretovariate(1.1))

    for _ in range(top):
        add_dir(root, 1)
    while len(dirs) < dir_count:
        depth = rng.choices(range(len(depth_weights)), depth_weights)[0]
        while not by_depth[depth - 1].items:
            depth -= 1
        add_dir(by_depth[depth - 1].pick(rng), depth)

    holders = Picker()
    for d in dirs:
        holders.add(d, rng.paretovariate(1.2))
    total = 0
    large = [12, 20, 30, 40, 60]
    for i in range(file_count + len(large)):
        d = holders.pick(rng)
        name = unique_name(names[d], rng.choice(WORDS), "." + rng.choice(EXTENSIONS))
        size = small_size(rng) if i < file_count else round(large[i - file_count] * scale * (1 << 20))
        write_file(os.path.join(d, name), size, rng, pool, even_time(rng))
        total += size
    longest = max(len(d) - len(root) for d in dirs)
    print(f"{len(dirs)} directories, {file_count + len(large)} files, {total / (1 << 20):.0f} MiB, "
          f"longest directory path {longest} characters")


def change(root):
    rng = random.Random(20240602)
    pool = pool_of(rng)
    files = sorted(os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs)
    picked = rng.sample(files, len(files) // 10)
    for i, path in enumerate(picked):
        st = os.stat(path)
        size = st.st_size if i % 2 else small_size(rng)
        if size == st.st_size == 0:
            size = 1  # an empty file changes only by its size
        write_file(path, size, rng, pool, int(st.st_mtime) - 2 * rng.randrange(1, 365 * 43200))
    print(f"{len(picked)} of {len(files)} files changed")


def grid(root, top, sub, files, size, seed, stamp):
    rng = random.Random(seed)
    pool = pool_of(rng)
    for t in range(1, top + 1):
        holders = [os.path.join(root, f"D{t:04d}")]
        holders += [os.path.join(holders[0], f"S{s:04d}") for s in range(1, sub + 1)]
        for d in holders:
            os.makedirs(d)
            for f in range(1, files + 1):
                write_file(os.path.join(d, f"F{f:05d}.DAT"), size, rng, pool, stamp)


def main(argv):
    if len(argv) == 4 and argv[1] == "real":
        real(argv[2], float(argv[3]))
    elif len(argv) == 3 and argv[1] == "change":
        change(argv[2])
    elif len(argv) == 9 and argv[1] == "grid":
        grid(argv[2], *map(int, argv[3:9]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
