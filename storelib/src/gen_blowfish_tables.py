#!/usr/bin/env python3
# Writes BlowfishTables.cpp from pi computed here (Machin formula), so the tables come from the
# digits themselves rather than from a copy.
# Hex digits of pi for the Blowfish initial tables: 18 P words, then 4 x 256 S words.
def arctan_inv(x, one):
    total = term = one // x
    x2 = x * x
    n = 1
    sign = -1
    while term:
        term //= x2
        n += 2
        total += sign * (term // n)
        sign = -sign
    return total
words = 18 + 1024
bits = words * 32 + 64
one = 1 << bits
pi = 4 * (4 * arctan_inv(5, one) - arctan_inv(239, one))
frac = (pi - 3 * one) >> 64
vals = [(frac >> (32 * (words - 1 - i))) & 0xFFFFFFFF for i in range(words)]
assert vals[0] == 0x243F6A88 and vals[1] == 0x85A308D3 and vals[17] == 0x8979FB1B
assert vals[18] == 0xD1310BA6 and vals[-1] == 0x3AC372E6
def block(name, vs):
    out = []
    for i in range(0, len(vs), 6):
        out.append("    " + ", ".join("0x%08X" % v for v in vs[i:i+6]) + ",")
    return out
lines = ["// Generated: the fractional hexadecimal digits of pi, 32 bits per word.",
         "// The first 18 words seed the P-array, the next 1024 the four S-boxes.",
         "#include \"storelib/src/BlowfishTables.h\"", "", "namespace orvane::storelib {", "",
         "const std::uint32_t kBlowfishInitialP[18] = {"] + block("P", vals[:18]) + ["};", "",
         "const std::uint32_t kBlowfishInitialS[4][256] = {"]
for s in range(4):
    lines.append("  {")
    lines += ["  " + l for l in block("S", vals[18 + 256*s: 18 + 256*(s+1)])]
    lines.append("  },")
lines += ["};", "", "}  // namespace orvane::storelib", ""]
open(__file__.replace("gen_blowfish_tables.py", "BlowfishTables.cpp"), "w").write("\n".join(lines))
