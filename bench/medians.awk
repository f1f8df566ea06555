# The summary the measuring scripts print of a run's figures, read before their own program
# (awk "$(cat bench/medians.awk) ..."): the median of v[1..n], and one line with the median
# and the range of the figures, `digits` places after the point and `unit` after each.
function median(v, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
function show(name, v, n, digits, unit,   lo, hi, i, f) {
    if (!n) return
    lo = hi = v[1]
    for (i = 1; i <= n; i++) { if (v[i] < lo) lo = v[i]; if (v[i] > hi) hi = v[i] }
    f = "%." digits "f" unit
    printf "%s: median " f " (" f " to " f "), %d figures\n", name, median(v, n), lo, hi, n
}
