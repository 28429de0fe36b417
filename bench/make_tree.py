# make_tree.py DIR FILES: FILES files of 1-4 KiB of random bytes in 100
# folders below DIR, the same sizes for the same FILES.
import os, random, sys
root, files = sys.argv[1], int(sys.argv[2])
random.seed(files)
per = files // 100
for d in range(100):
    folder = os.path.join(root, "d%02d" % d)
    os.makedirs(folder, exist_ok=True)
    for f in range(per):
        with open(os.path.join(folder, "f%05d.bin" % f), "wb") as out:
            out.write(os.urandom(random.randint(1024, 4096)))
