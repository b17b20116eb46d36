import json, hashlib
P = 2**256 - 189
def h(t): return int.from_bytes(hashlib.sha256(t.encode()).digest(), 'big')
s = h('independent secret') ; assert s < P and s >> 248
a = [s, h('coefficient 2') % P, h('coefficient 3') % P]
xs = [h('x%d' % i) % P for i in range(1, 6)]
def f(x): return sum(c * pow(x, i, P) for i, c in enumerate(a)) % P
shares = [{'x': '%x' % x, 'y': '%x' % f(x)} for x in xs]
# two points only: the line through them at 0
(x1, y1), (x2, y2) = [(xs[0], f(xs[0])), (xs[1], f(xs[1]))]
two = (y1 * x2 * pow(x2 - x1, -1, P) + y2 * x1 * pow(x1 - x2, -1, P)) % P
out = {'secret': '%064x' % s, 'shares': shares, 'line_through_first_two_at_zero': '%x' % two}
print(json.dumps(out, indent=1))
