// The platform's entropy source.
#pragma once

#include <cstddef>

// Fills buf with n bytes from the getrandom system call. 0 on success, negative on failure.
int randombytes(void *buf, size_t n);
