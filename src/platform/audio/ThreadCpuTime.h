// CPU time of the calling thread, for the music back ends' figures.
#pragma once

// Seconds this thread has run.
double CurrentThreadCpuSeconds();
