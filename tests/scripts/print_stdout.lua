-- print and write on the standard output.
print("a", "b")
print()
print(1, 2.5, nil, true)
write("raw")
write(" bytes\n")
