#!/usr/bin/env python3
# Draws the fixed values of the envelope digest and transform, once. The values in
# envelope_parameters.h were pasted from this script's output; running it again prints the same
# lines. Changing any of them breaks every envelope sealed before, so they are never redrawn.
#
# The source is splitmix64 seeded with the ASCII bytes "RORIZA-E" read as a big-endian number;
# each value takes the next 64-bit output, in the order printed.

MASK64 = (1 << 64) - 1
state = int.from_bytes(b"RORIZA-E", "big")


def next64():
    global state
    state = (state + 0x9E3779B97F4A7C15) & MASK64
    z = state
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
    return z ^ (z >> 31)


def word():
    return next64() >> 32


start = [word() for _ in range(3)]
addend = word()
table = [next64() >> 56 for _ in range(16)]
words = [word() for _ in range(4)]
mask = word() | 1
round_base = word() | 1
round_step = word() & ~1
op7_constant = word()
# One-byte text mask: never zero, so no key byte leaves a text byte in the clear, and never
# all ones, so the key still varies the scrambled text.
text_mask = 0
while text_mask in (0, 0xFF):
    text_mask = next64() >> 56

print("DIGEST_START_WORDS = {" + ", ".join(f"0x{w:08X}u" for w in start) + "}")
print(f"DIGEST_ADDEND = 0x{addend:08X}u")
print("ENVELOPE_TABLE = {" + ", ".join(f"0x{b:02X}" for b in table) + "}")
print("ENVELOPE_WORDS = {" + ", ".join(f"0x{w:08X}u" for w in words) + "}")
print(f"ENVELOPE_MASK = 0x{mask:08X}u")
print(f"ROUND_MULTIPLIER_BASE = 0x{round_base:08X}u")
print(f"ROUND_MULTIPLIER_STEP = 0x{round_step:08X}u")
print(f"OP7_MULTIPLIER_XOR = 0x{op7_constant:08X}u")
print(f"TEXT_KEY_MASK = 0x{text_mask:02X}")
