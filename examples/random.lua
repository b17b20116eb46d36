-- Random bytes from the call's generator. Run twice with the same rngseed, it prints the same.
print("seed", RNGSEED:hex())
print("8 random bytes", OCTET.random(8):hex())
print("random integers", random8(), random16(), random32())
