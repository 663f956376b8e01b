// The C run-time generator the logic was tuned against: 0..32767, the same
// sequence for the same seed on every machine. glibc's rand() goes to 2^31-1.
#pragma once

constexpr int CRAND_MAX = 32767;

// Next number in 0..CRAND_MAX. Each thread has its own state, seeded 1.
int CRand();
void CSRand(unsigned int seed);

// Bytes from the kernel's random source (for identifiers, not for the scene);
// false when it cannot give them.
bool GetRandomBytes(void* pBuffer, unsigned int size);
