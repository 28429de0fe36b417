# median_ratio.py JSON...: each hyperfine export holds ours first and the
# anchor second; prints "ours anchor ratio", the medians of the rounds' own
# medians and of the rounds' ratios.
import json, statistics, sys
ours, anchor, ratio = [], [], []
for path in sys.argv[1:]:
    results = json.load(open(path))["results"]
    a, b = results[0]["median"], results[1]["median"]
    ours.append(a); anchor.append(b); ratio.append(a / b)
print("%.3f %.3f %.2f" % (statistics.median(ours), statistics.median(anchor), statistics.median(ratio)))
